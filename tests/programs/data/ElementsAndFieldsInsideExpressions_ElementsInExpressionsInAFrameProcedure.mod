(* expect: "50 49 30 4 50 400 80 10 21 yyn 40 20 0014 51 40 0tu 6 11\r\n"

   Elements and fields as operands of arithmetic, comparisons and Write, as
   an index, and as the Boolean of a condition.

   a = 10, 20, 30, 40, 50; 20 ORB 5 = 21.
*)
MODULE M;
TYPE Pt = RECORD x, y: INTEGER END;
  Box = RECORD lo, hi: Pt; tag: INTEGER; v: ARRAY 3 OF INTEGER END;
PROCEDURE P;
VAR a: ARRAY 5 OF INTEGER; r: ARRAY 3 OF Pt; fl: ARRAY 2 OF BOOLEAN; b: BOOLEAN;
  i, s: INTEGER;
BEGIN

    FOR i := 1 TO 5 DO a[i] := i * 10 END
    s := a[2] + a[3] Write(s, " ")
    s := a[5] - 1 Write(s, " ")
    s := a[1] * 3 Write(s, " ")
    s := a[4] DIV a[1] Write(s, " ")
    i := 2 s := a[i] + a[i + 1] Write(s, " ")
    s := a[i] * a[i] Write(s, " ")
    s := 100 - a[i] Write(s, " ")
    s := a[a[1] DIV 10] Write(s, " ")
    s := a[i] ORB 5 Write(s, " ")
    IF a[3] > a[2] THEN Write("y") ELSE Write("n") END
    IF a[i] = 20 THEN Write("y") ELSE Write("n") END
    IF 25 < a[i] THEN Write("y") ELSE Write("n") END
    Write(" ", a[4], " ", a[i], " ", a[i]:h, " ")
    a[5] := a[5] + 1 s := a[5] Write(s, " ")
    a[i] := a[i] * 2 s := a[2] Write(s, " ")
    fl[1] := TRUE fl[2] := ~fl[1] b := fl[2] Write(b)
    IF fl[1] THEN Write("t") END
    IF ~fl[2] THEN Write("u") END
    r[2].x := 5 r[2].y := r[2].x + 1 s := r[2].y Write(" ", s, " ")
    s := r[i].x + r[i].y Write(s)
    WriteLn

END P;
BEGIN P
END M.
