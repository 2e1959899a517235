(* expect: "011100 100101 010011 011100 010011 011100 100101 \r\n"
   expect: "011100 100101 010011 011100 010011 011100 100101 \r\n"
   expect: "010011 0110101110\r\n"

   Rel prints one digit per relation = # < <= > >= (1 when it holds). The
   pairs 1/65535 and 40000/100 tell unsigned from signed comparison.

   Digits of = # < <= > >=: 3/5 gives 011100, 5/5 100101, 5/3 010011;
   1/65535 and 0/65535 give 011100 (1 and 0 are below 65535), 40000/100
   010011, 65535/65535 100101; the row twice, from Rel and from RelS.
   With gx = 40000, gy = 100 the six relations give 010011; then
   gx < 100 0, gx > 100 1, gx >= 40000 1, gx <= 39999 0, gx = 40000 1,
   gx # 40000 0, 100 < gx 1, 65535 > gx 1, 200 < 40000 1,
   39900 > 40000 0: 0110101110.
*)
MODULE M;
VAR gx, gy: INTEGER;
PROCEDURE Rel(x, y: INTEGER);
BEGIN
  IF x = y THEN Write("1") ELSE Write("0") END
  IF x # y THEN Write("1") ELSE Write("0") END
  IF x < y THEN Write("1") ELSE Write("0") END
  IF x <= y THEN Write("1") ELSE Write("0") END
  IF x > y THEN Write("1") ELSE Write("0") END
  IF x >= y THEN Write("1") ELSE Write("0") END
  Write(" ")
END Rel;
PROCEDURE* RelS(x, y: INTEGER);
BEGIN
  IF x = y THEN Write("1") ELSE Write("0") END
  IF x # y THEN Write("1") ELSE Write("0") END
  IF x < y THEN Write("1") ELSE Write("0") END
  IF x <= y THEN Write("1") ELSE Write("0") END
  IF x > y THEN Write("1") ELSE Write("0") END
  IF x >= y THEN Write("1") ELSE Write("0") END
  Write(" ")
END RelS;
BEGIN
Rel(3, 5)  Rel (5, 5)  Rel (5, 3)  Rel (1, 65535)  Rel (40000, 100)  Rel (0, 65535)  Rel (65535, 65535) WriteLn
RelS(3, 5)  RelS (5, 5)  RelS (5, 3)  RelS (1, 65535)  RelS (40000, 100)  RelS (0, 65535)  RelS (65535, 65535) WriteLn

  gx := 40000 gy := 100
  IF gx = gy THEN Write("1") ELSE Write("0") END
  IF gx # gy THEN Write("1") ELSE Write("0") END
  IF gx < gy THEN Write("1") ELSE Write("0") END
  IF gx <= gy THEN Write("1") ELSE Write("0") END
  IF gx > gy THEN Write("1") ELSE Write("0") END
  IF gx >= gy THEN Write("1") ELSE Write("0") END
  Write(" ")
  IF gx < 100 THEN Write("1") ELSE Write("0") END
  IF gx > 100 THEN Write("1") ELSE Write("0") END
  IF gx >= 40000 THEN Write("1") ELSE Write("0") END
  IF gx <= 39999 THEN Write("1") ELSE Write("0") END
  IF gx = 40000 THEN Write("1") ELSE Write("0") END
  IF gx # 40000 THEN Write("1") ELSE Write("0") END
  IF 100 < gx THEN Write("1") ELSE Write("0") END
  IF 65535 > gx THEN Write("1") ELSE Write("0") END
  IF gy + gy < gx THEN Write("1") ELSE Write("0") END
  IF gx - gy > gx THEN Write("1") ELSE Write("0") END
  WriteLn
END M.
