(* expect: "1 30 5 44 30 5 30 5,30,30,44,5,\r\n"
   expect: "3 4 7 8 8 7 3 11 13 12 21 22 23 99 11 \r\n"
   expect: "23 34 12 270 011\r\n"

   Plain stores and loads of elements and fields: element := variable or
   constant, variable := element, element := element, whole records copied
   from and to elements and nested fields, and a 2-D array filled and summed.

   a ends as 5, 30, 30, 44, 5; g[i][j] = 10 i + j sums to 240 + 30 = 270.
*)
MODULE M;
TYPE Pt = RECORD x, y: INTEGER END;
  Box = RECORD lo, hi: Pt; tag: INTEGER; v: ARRAY 3 OF INTEGER END;
VAR a: ARRAY 5 OF INTEGER; ps: ARRAY 3 OF Pt; p, q: Pt; bx: Box;
  g: ARRAY 3 OF ARRAY 4 OF INTEGER; fl: ARRAY 3 OF BOOLEAN; b: BOOLEAN;
  i, j, s, t: INTEGER;
BEGIN

    FOR i := 1 TO 5 DO a[i] := i END
    a[3] := 30
    s := a[1] Write(s, " ")
    s := a[3] Write(s, " ")
    i := 5 s := a[i] Write(s, " ")
    i := 2 a[i + 2] := 44 s := a[4] Write(s, " ")
    s := a[i * 2 - 1] Write(s, " ")
    a[1] := a[5] s := a[1] Write(s, " ")
    j := 3 a[i] := a[j] s := a[2] Write(s, " ")
    FOR i := 1 TO 5 DO s := a[i] Write(s, ",") END
    WriteLn
    p.x := 3 p.y := 4 q := p s := q.x Write(s, " ") s := q.y Write(s, " ")
    i := 2 ps[2].x := 7 ps[i].y := 8 q := ps[2] s := q.x Write(s, " ") s := q.y Write(s, " ")
    ps[3] := q s := ps[3].y Write(s, " ") s := ps[3].x Write(s, " ")
    ps[1] := p i := 1 s := ps[i].x Write(s, " ")
    bx.lo.x := 11 bx.lo.y := 12 bx.hi := bx.lo bx.hi.y := 13
    s := bx.hi.x Write(s, " ") s := bx.hi.y Write(s, " ") s := bx.lo.y Write(s, " ")
    bx.tag := 99 bx.v[1] := 21 bx.v[3] := 23 i := 2 bx.v[i] := 22
    s := bx.v[1] Write(s, " ") s := bx.v[2] Write(s, " ") s := bx.v[3] Write(s, " ")
    s := bx.tag Write(s, " ") s := bx.lo.x Write(s, " ")
    WriteLn
    FOR i := 1 TO 3 DO FOR j := 1 TO 4 DO g[i][j] := i * 10 + j END END
    s := g[2][3] Write(s, " ") s := g[3][4] Write(s, " ")
    i := 1 j := 2 s := g[i][j] Write(s, " ")
    s := 0 FOR i := 1 TO 3 DO FOR j := 1 TO 4 DO t := g[i][j] s := s + t END END Write(s, " ")
    fl[1] := TRUE fl[2] := FALSE i := 3 fl[i] := TRUE
    b := fl[2] Write(b) b := fl[3] Write(b) b := fl[1] Write(b)
    WriteLn

END M.
