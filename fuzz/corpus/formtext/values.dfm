object F: TForm
  A = 'it''s'#13#10'x' +
    '±×°Ñ'
  B = -0
  C = -2.25E3
  D = 9223372036854775807
  Style = [a, b]
  Empty = []
end
