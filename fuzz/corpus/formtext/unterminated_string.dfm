object F: TForm
  Caption = 'never closed
end
