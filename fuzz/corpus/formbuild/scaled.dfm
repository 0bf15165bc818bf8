object Probe: TProbe
  Scaled = True
  PixelsPerInch = 240
  TextHeight = 13
  ClientWidth = 200
  ClientHeight = 80
  Font.Height = -2147483647
  object Label1: TLabel
    Left = 2147483647
    Width = 30
    Caption = 'wrapped words of a label'
    WordWrap = True
  end
  object Panel1: TPanel
    Width = -5
    BevelWidth = 1000
    object Edit1: TEdit
      Text = 'x'
    end
  end
end
