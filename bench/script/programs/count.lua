n = 0
for i = 1, @N@ do
  n = n + 1
end
print(n)
