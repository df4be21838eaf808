FOR I = 1 TO @N@
S$ = "ab" + STR$(I)
NEXT I
PRINT S$
SYSTEM
