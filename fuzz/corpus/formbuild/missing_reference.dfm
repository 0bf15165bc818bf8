object Probe: TProbe
  PopupMenu = PopupMenu1
  object U1: TUpDown
    Associate = Timer1
  end
  object Timer1: TTimer
  end
end
