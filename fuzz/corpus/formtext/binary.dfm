object I: TImage
  Picture.Data = {
    0754426974
    6D6170 00}
  Glyph.Data = {}
end
