(* expect: "abbcdd7ef3 36\r\n"

   IF with ELSIF chains inside a FOR loop, ELSE, nested IFs, an ELSIF chain
   without ELSE that matches nothing, and IF/ELSIF inside WHILE.

   n = 25, 50, 75, 100, 125, 150 for i = 1 to 6: a, b, b, c, d, d; i is 7
   after the loop: 7, e, f, and nothing from the ELSIF chain; j is raised
   to 3 by the nested IFs. n from 1 to 20: six multiples of 3 (+1 each),
   5, 10 and 20 (+10 each; 15 counts as a multiple of 3): s = 36.
*)
MODULE M;
PROCEDURE P;
VAR i, j, n, s: INTEGER;
BEGIN

    FOR i := 1 TO 6 DO
      n := i * 25
      IF n < 50 THEN Write("a") ELSIF n < 100 THEN Write("b") ELSIF n = 100 THEN Write("c")
      ELSE Write("d") END
    END
    IF i = 7 THEN Write("7") END
    IF i # 7 THEN Write("X") ELSE Write("e") END
    IF i > 5 THEN IF i < 10 THEN Write("f") ELSE Write("X") END ELSE Write("X") END
    IF i = 1 THEN Write("X") ELSIF i = 2 THEN Write("X") END
    j := 0
    IF i > 1 THEN j := 1 IF i > 2 THEN j := 2 IF i > 3 THEN j := 3 END END END Write(j)
    n := 0 s := 0
    WHILE n < 20 DO
      n := n + 1
      IF n MOD 3 = 0 THEN s := s + 1 ELSIF n MOD 5 = 0 THEN s := s + 10 END
    END
    Write(" ", s)
    WriteLn

END P;
BEGIN P
END M.
