(* expect: "31 465 31 5 5\r\n"

   A loop tested on its element offset in place of its index, and the
   index worked out again behind it: after FOR i := 1 TO 30, i = 31; the sum
   1 + .. + 30 = 465; a loop that never runs leaves i at its first value.
*)
MODULE M;
PROCEDURE P;
VAR a: ARRAY 30 OF INTEGER; i, s: INTEGER;
BEGIN

    FOR i := 1 TO 30 DO a[i] := i END;
    Write(i, " ");
    s := 0;
    FOR i := 1 TO 30 DO s := s + a[i] END;
    Write(s, " ", i, " ");
    FOR i := 5 TO 4 DO a[i] := 0 END;
    WriteLn(i, " ", a[5])

END P;
BEGIN P
END M.
