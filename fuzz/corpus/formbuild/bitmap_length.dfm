object Probe: TProbe
  object I1: TImage
    Picture.Data = {07544269746D6170FF000000424D}
  end
end
