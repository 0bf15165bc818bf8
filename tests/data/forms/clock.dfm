object Orvane: TOrvane
  Left = 239
  Top = 118
  BorderStyle = bsNone
  Caption = 'Ulvenna'
  ClientHeight = 42
  ClientWidth = 100
  Color = clSilver
  Font.Charset = SHIFTJIS_CHARSET
  Font.Color = clBlack
  Font.Height = -27
  Font.Name = 'Times New Roman'
  Font.Style = []
  PopupMenu = PopupMenu1
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 32
  object Colon1: TImage
    Left = 48
    Top = 15
    Width = 4
    Height = 12
    Picture.Data = {
      07544269746D617036010000424D360100000000000076000000280000000400
      00000C000000010004000000000000000000}
  end
  object PopupMenu1: TPopupMenu
    Left = 8
    Top = 8
    object ArarmDialog1: TMenuItem
      Caption = '±×°Ñ(&A)'
      OnClick = ArarmDialog1Click
    end
    object Chime1: TMenuItem
      Caption = 'Žž•ñ(&T)'
      Checked = True
    end
    object N1: TMenuItem
      Caption = '-'
    end
  end
  object OpenDialog1: TOpenDialog
    Filter = '³ª°ÌÞ Ì§²Ù (*.wav)|*.wav|‚·‚×‚Ä (*.*)|*.*'
    Options = [ofHideReadOnly, ofPathMustExist]
  end
  object Memo1: TMemo
    Lines.Strings = (
      '•\Ž¦'
      'line'#9'two')
  end
end
