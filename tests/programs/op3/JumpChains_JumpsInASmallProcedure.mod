(* expect: "5 12 3\r\n"

   Branches without statements, ELSIF chains, & in ELSIF and WHILE: jumps to
   jumps and to the next line. i = 1: nothing; 2: a = 1; 3 to 5: b = 12;
   6, 7: c = 2; 8: the empty branch; 9: c = 3; 10: the empty branch. Then a
   goes 1, 3, 5.
*)
MODULE M;
PROCEDURE* P;
VAR i, a, b, c: INTEGER;
BEGIN

    a := 0; b := 0; c := 0; i := 0;
    REPEAT
      i := i + 1;
      IF i < 3 THEN
        IF i = 1 THEN ELSE a := a + 1 END
      ELSIF i < 6 THEN
        b := b + i
      ELSIF (i > 7) & (i # 9) THEN
      ELSE
        c := c + 1
      END
    UNTIL i = 10;
    WHILE (a < 5) & (b > 0) DO a := a + 2 END;
    WriteLn(a, " ", b, " ", c)

END P;
BEGIN P
END M.
