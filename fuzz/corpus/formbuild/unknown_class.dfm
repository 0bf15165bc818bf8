object Probe: TProbe
  object X1: TNoSuchClass
  end
end
