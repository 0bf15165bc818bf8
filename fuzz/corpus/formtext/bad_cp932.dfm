object F: TForm
  Caption = ' ı'
end
