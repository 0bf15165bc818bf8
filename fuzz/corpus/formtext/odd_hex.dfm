object I: TImage
  Picture.Data = {
    0754426
    974}
end
