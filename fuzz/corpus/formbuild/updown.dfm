object Probe: TProbe
  object Edit1: TEdit
    Text = '5'
  end
  object UpDown1: TUpDown
    Associate = Edit1
    Min = 10
    Max = -10
    Position = 2147483647
    Increment = 0
    Wrap = True
  end
end
