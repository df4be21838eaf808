n = 0
function inc() n = n + 1 end
for i = 1, @N@ do
  inc()
end
print(n)
