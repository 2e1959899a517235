(* expect: "10 10 01 1 10 abcd38efghij\r\n"

   BOOLEAN variables and constants as values (assigned, negated, written as
   1 and 0) and as conditions of IF, WHILE and REPEAT, alone and as operands
   of & and OR.

   TRUE is written as 1, FALSE as 0: t, f gives 10; b = t, c = ~b gives
   10; c = ~f, b = ~c gives 01; ~~t gives 1; yes, no gives 10. The IFs
   write a, b, c, d and none of the X; the WHILE loop counts x to 3, the
   REPEAT loop steps x by 2 until it passes 7: 8. Then e, f, g, h, i, j.
*)
MODULE M;
CONST yes = TRUE; no = FALSE;
PROCEDURE* P;
VAR t, f, b, c: BOOLEAN; x: INTEGER;
BEGIN

    t := TRUE f := FALSE
    Write(t, f, " ")
    b := t c := ~b Write(b, c, " ")
    c := ~f b := ~c Write(b, c, " ")
    b := ~~t Write(b, " ")
    b := yes Write(b, no, " ")
    IF t THEN Write("a") END
    IF f THEN Write("X") ELSE Write("b") END
    IF ~f THEN Write("c") END
    IF ~t THEN Write("X") END
    IF yes THEN Write("d") END
    IF no THEN Write("X") END
    b := TRUE x := 0 WHILE b DO x := x + 1 IF x = 3 THEN b := FALSE END END Write(x)
    x := 0 b := FALSE REPEAT x := x + 2 IF x > 7 THEN b := TRUE END UNTIL b; Write(x)
    IF (x = 8) & (t) THEN Write("e") END
    IF (x = 8) & (f) THEN Write("X") ELSE Write("f") END
    IF (x = 9) OR (t) THEN Write("g") END
    IF (x = 9) OR (f) THEN Write("X") ELSE Write("h") END
    IF (t) & (x = 8) THEN Write("i") END
    IF (f) OR (~t) THEN Write("X") ELSE Write("j") END
    WriteLn

END P;
BEGIN P
END M.
