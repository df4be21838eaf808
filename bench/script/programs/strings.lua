for i = 1, @N@ do
  s = "ab" .. tostring(i)
end
print(s)
