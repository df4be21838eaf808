a = {}
for i = 1, @N@ do
  a[i % 10] = i
  x = a[i % 10]
end
print(x)
