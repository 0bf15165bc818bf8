object Probe: TProbe
  object B1: TButton
    Font.NoSuch = 1
  end
end
