(* expect: "12345 6 123 345 5 55 112123 124496 149.49. 12310 55 321 1112 014"
   expect: "\r\n"

   Sq and SqS print the square of their parameter: calls inside loop bodies.

   FOR with constant, variable and expression limits, an empty range, the
   value of the variable after the loop, a limit evaluated once, nesting,
   calls in the body, and WHILE and REPEAT loops nested in each other.

   12345, then i = 6 after the loop; 1 to n = 3: 123; n to n + 2: 345;
   FOR 5 TO 3 runs no pass and leaves i = 5; 1 + .. + 10 = 55; j from 1 to
   i for i = 1, 2, 3: 1 12 123; Sq(i) and i * 2 for i = 1, 2, 3: 1 2 4 4 9
   6; squares of j = 1..3 then j = 2..3: 149. 49.; the limit n = 3 is read
   once although the body sets n := 10: 123 then 10; the WHILE sum is 55;
   the WHILE with i = 5 runs no pass; REPEAT 3, 2, 1; j counts to
   max(1, i) for i = 0, 1, 2: 1 1 12; squares of 0, 1, 2: 014.
*)
MODULE M;
PROCEDURE Sq(k: INTEGER); VAR q: INTEGER; BEGIN q := k * k Write(q) END Sq;
PROCEDURE* SqS(k: INTEGER); VAR q: INTEGER; BEGIN q := k * k Write(q) END SqS;
PROCEDURE* P;
VAR i, j, n, s: INTEGER;
BEGIN

    FOR i := 1 TO 5 DO Write(i) END  Write(" ", i, " ")
    n := 3 FOR i := 1 TO n DO Write(i) END Write(" ")
    FOR i := n TO n + 2 DO Write(i) END Write(" ")
    FOR i := 5 TO 3 DO Write("X") END Write(i, " ")
    s := 0 FOR i := 1 TO 10 DO s := s + i END Write(s, " ")
    FOR i := 1 TO 3 DO FOR j := 1 TO i DO Write(j) END END Write(" ")
    FOR i := 1 TO n DO Sq(i) s := i * 2 Write(s) END Write(" ")
    FOR i := 1 TO 2 DO FOR j := i TO n DO SqS(j) END Write(".") END Write(" ")
    FOR i := 1 TO n DO n := 10 Write(i) END Write(n, " ")
    s := 0 i := 0 WHILE i < 10 DO i := i + 1 s := s + i END Write(s, " ")
    i := 5 WHILE i > 5 DO Write("X") END
    i := 3 REPEAT Write(i) i := i - 1 UNTIL i = 0; Write(" ")
    i := 0 WHILE i < 3 DO j := 0 REPEAT j := j + 1 Write(j) UNTIL j >= i; i := i + 1 END Write(" ")
    i := 0 WHILE i < 3 DO Sq(i) i := i + 1 END
    WriteLn

END P;
BEGIN P
END M.
