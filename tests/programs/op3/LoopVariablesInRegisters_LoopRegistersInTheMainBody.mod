(* expect: "67 10 11 6 1\r\n"

   Loop variables a loop keeps in registers: nested loops, an exit through
   & in the inner one, values read after the loops. The Collatz steps of 1
   to 10 (capped at 100): 0, 1, 7, 2, 5, 8, 16, 3, 19, 6, together 67; each
   ends at t = 1 (n = 10); after the FOR i is 11, j and t are 10's: 6 and 1.
*)
MODULE M;
VAR i, j, t, s, n: INTEGER;
BEGIN

    s := 0; n := 0;
    FOR i := 1 TO 10 DO
      t := i;
      j := 0;
      WHILE (t > 1) & (j < 100) DO
        IF t MOD 2 = 0 THEN t := t DIV 2 ELSE t := 3 * t + 1 END;
        j := j + 1
      END;
      s := s + j;
      n := n + t
    END;
    WriteLn(s, " ", n, " ", i, " ", j, " ", t)

END M.
