(* expect: "231 23 135 21 0 48 4 60\r\n"

   Element offsets stepped along with their index: by a constant, by a
   variable, downwards, in records of two words, and once only on some
   passes. a[i] = 3i; k = 2, 5, .. 20: s = 6 + 15 + .. + 60 = 231, k = 23;
   k = 1, 5, .. 17: u = 3 + 15 + 27 + 39 + 51 = 135, k = 21; r[k].y = 4k,
   k ends at 0; t = 12 + 16 + 20 = 48.

   A step by a variable the loop changes too (with few registers in use,
   so that one is free for the offset): k = 1, 2, 4, 7, 11, 16:
   u = 3 + 6 + 12 + 21 + 33 + 48 = 123, k = 22.
*)
MODULE M;
VAR a: ARRAY 20 OF INTEGER; r: ARRAY 5 OF RECORD x, y: INTEGER END; i, j, k, s, t, u: INTEGER;
BEGIN

    FOR i := 1 TO 20 DO a[i] := i * 3 END;
    s := 0; k := 2;
    WHILE k <= 20 DO s := s + a[k]; k := k + 3 END;
    Write(s, " ", k, " ");
    u := 0; j := 4; k := 1;
    WHILE k <= 20 DO u := u + a[k]; k := k + j END;
    Write(u, " ", k, " ");
    k := 5;
    WHILE k > 0 DO r[k].x := k; r[k].y := a[k] + r[k].x; k := k - 1 END;
    t := 0;
    FOR i := 1 TO 5 DO IF i > 2 THEN t := t + r[i].y END END;
    WriteLn(k, " ", t, " ", r[1].y, " ", a[20])

END M.
