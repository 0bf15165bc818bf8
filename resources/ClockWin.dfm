object Orvane: TOrvane
  Left = 239
  Top = 118
  BorderStyle = bsNone
  Caption = 'Ulvenna'
  ClientHeight = 53
  ClientWidth = 382
  Font.Charset = ANSI_CHARSET
  Font.Color = clBlack
  Font.Height = -27
  Font.Name = 'Times New Roman'
  Font.Style = []
  PopupMenu = PopupMenu1
  Scaled = False
  OnCreate = FormCreate
  OnPaint = FormPaint
  PixelsPerInch = 96
  TextHeight = 31
  object Colon1: TImage
    Left = 48
    Top = 15
    Width = 4
    Height = 12
    AccessibleName = ':'
    Picture.Data = {
      07544269746D6170A6000000424DA60000000000000076000000280000000400
      00000C0000000100040000000000300000000000000000000000100000000000
      000000000000000080000080000000808000800000008000800080800000C0C0
      C000808080000000FF0000FF000000FFFF00FF000000FF00FF00FFFF0000FFFF
      FF00700700000000000000000000700700007777000077770000777700007777
      000070070000000000000000000070070000}
  end
  object PopupMenu1: TPopupMenu
    Left = 16
    Top = 8
    object ArarmDialog1: TMenuItem
      Caption = '±◊∞—ÇÃê›íË(&A)'
      OnClick = ArarmDialog1Click
    end
    object StayOnTop: TMenuItem
      Caption = 'ç≈è„à ï\é¶(&T)'
      Checkable = True
      OnClick = StayOnTopClick
    end
    object N2: TMenuItem
      Caption = '-'
    end
    object About1: TMenuItem
      Caption = ' ﬁ∞ºﬁÆ›èÓïÒ(&V)...'
      OnClick = About1Click
    end
    object N1: TMenuItem
      Caption = '-'
    end
    object Exit1: TMenuItem
      Caption = 'èIóπ(&X)'
      OnClick = Exit1Click
    end
  end
  object Timer1: TTimer
    Interval = 500
    OnTimer = Timer1Timer
    Left = 48
    Top = 8
  end
end
