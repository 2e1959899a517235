(* expect: "000000 000100 010100 010111 010110 010111 110110 111111 \r\n"
   expect: "000000 000100 010100 010111 010110 010111 110110 111111 \r\n"

   The short-circuit operators over all eight combinations of three
   conditions, chained and nested: six digits per call.

   Call v (0 to 7) passes x = v DIV 4, y = v DIV 2 MOD 2, z = v MOD 2; the
   digits are x&y, x OR y, x&y&z, x OR y OR z, x OR (y&z), (x OR y)&z:
   000 gives 000000, 001 000100, 010 010100, 011 010111, 100 010110,
   101 010111, 110 110110, 111 111111; the row twice (Logic, LogicS).
*)
MODULE M;
PROCEDURE Logic(x, y, z: INTEGER);
BEGIN
  IF (x = 1) & (y = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR (y = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) & (y = 1) & (z = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR (y = 1) OR (z = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR ((y = 1) & (z = 1)) THEN Write("1") ELSE Write("0") END
  IF ((x = 1) OR (y = 1)) & (z = 1) THEN Write("1") ELSE Write("0") END
  Write(" ")
END Logic;
PROCEDURE* LogicS(x, y, z: INTEGER);
BEGIN
  IF (x = 1) & (y = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR (y = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) & (y = 1) & (z = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR (y = 1) OR (z = 1) THEN Write("1") ELSE Write("0") END
  IF (x = 1) OR ((y = 1) & (z = 1)) THEN Write("1") ELSE Write("0") END
  IF ((x = 1) OR (y = 1)) & (z = 1) THEN Write("1") ELSE Write("0") END
  Write(" ")
END LogicS;
BEGIN
Logic(0, 0, 0) Logic(0, 0, 1) Logic(0, 1, 0) Logic(0, 1, 1) Logic(1, 0, 0) Logic(1, 0, 1) Logic(1, 1, 0) Logic(1, 1, 1) WriteLn
LogicS(0, 0, 0) LogicS(0, 0, 1) LogicS(0, 1, 0) LogicS(0, 1, 1) LogicS(1, 0, 0) LogicS(1, 0, 1) LogicS(1, 1, 0) LogicS(1, 1, 1) WriteLn
END M.
