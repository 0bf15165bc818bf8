object Orvane: TOrvane
  Left = 239
  Caption = 'Žž€'
end
