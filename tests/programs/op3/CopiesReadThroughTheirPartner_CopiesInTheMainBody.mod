(* expect: "42 45 6 11 60 21\r\n"

   Registers that hold copies of each other: a read of one may name the
   other only where both paths into a label agree (j and k part on one path
   of the IF, in both directions), and a loop compares and indexes its own
   register once the copy is gone. j = 2i: s = 42; k = 2i + 1 from i = 4:
   t = 45; u = 1 + 2 + 3, v = 1 + 7 + 3; k = 6, 9, .. 18: n = 60, k = 21.
*)
MODULE M;
VAR i, j, k, n, s, t, u, v: INTEGER;
BEGIN

    s := 0; t := 0; u := 0; v := 0;
    FOR i := 1 TO 6 DO
      k := i + i; j := k;
      IF i > 3 THEN k := k + 1 END;
      s := s + j; t := t + k
    END;
    FOR i := 1 TO 3 DO
      j := i; k := j;
      IF i = 2 THEN j := 7 END;
      u := u + k; v := v + j
    END;
    i := 3; k := i + i; n := 0;
    WHILE k <= 20 DO n := n + k; k := k + i END;
    WriteLn(s, " ", t, " ", u, " ", v, " ", n, " ", k)

END M.
