function add(a, b) return a + b end
n = 0
for i = 1, @N@ do
  n = add(n, 1)
end
print(n)
