(* expect: "1 8 32\r\n"

   Copies whose source is not read again, as row and column offsets make
   them: t[i][j] = 10 i + j; s := t[s][k MOD 3 + 1] MOD 3 + 1 from s = 1
   for k = 1..6 reads t[1][2], t[1][3], t[2][1], t[1][2], t[1][3], t[2][1]
   and gives s = 1, 2, 1, 1, 2, 1 (sum 8).
*)
MODULE M;
VAR t: ARRAY 3 OF ARRAY 3 OF INTEGER; i, j, k, s, sum: INTEGER;
BEGIN

    FOR i := 1 TO 3 DO FOR j := 1 TO 3 DO t[i][j] := i * 10 + j END END;
    s := 1; sum := 0;
    FOR k := 1 TO 6 DO s := t[s][k MOD 3 + 1] MOD 3 + 1; sum := sum + s END;
    WriteLn(s, " ", sum, " ", t[3][2])

END M.
