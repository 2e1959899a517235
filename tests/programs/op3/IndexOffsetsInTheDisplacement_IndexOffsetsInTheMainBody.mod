(* expect: "285 5 56 20\r\n"

   An index minus or plus a constant folds into the displacement (only
   where neither register is read again): a[i] = i * i; s = 1 + 4 + .. + 81
   = 285; j stops at 5 (a[4] = 16 is not above 20); r[2].y = 20, a[6] = 36;
   the index j - 1 = 4 kept in k: a[4] + k = 20.
*)
MODULE M;
VAR a: ARRAY 10 OF INTEGER; r: ARRAY 4 OF RECORD x, y: INTEGER END; i, j, k, s, t: INTEGER;
BEGIN

    FOR i := 1 TO 10 DO a[i] := i * i END;
    s := 0;
    FOR i := 2 TO 10 DO s := s + a[i - 1] END;
    j := 9;
    WHILE (j > 1) & (a[j - 1] > 20) DO j := j - 1 END;
    FOR i := 1 TO 4 DO r[i].x := i; r[i].y := 10 * i END;
    t := r[3 - 1].y + a[j + 1];
    k := j - 1;
    WriteLn(s, " ", j, " ", t, " ", a[k] + k)

END M.
