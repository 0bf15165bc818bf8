inherited Main: TMain
  inline Frame1: TFrame
    object Inner: TPanel
      L.Strings = (
        'a'
        #12354)
    end
  end
end
