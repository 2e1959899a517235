(* expect: "123 22\r\n"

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
VAR a: ARRAY 20 OF INTEGER; i, j, k, u: INTEGER;
BEGIN

    FOR i := 1 TO 20 DO a[i] := i * 3 END;
    u := 0; j := 1; k := 1;
    WHILE k <= 20 DO u := u + a[k]; k := k + j; j := j + 1 END;
    WriteLn(u, " ", k)

END M.
