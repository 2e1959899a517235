(* expect: "T1FT3F\r\n"

   A Boolean VAR parameter alone as the condition of IF and WHILE: it must be
   tested, whatever the flags of the comparison before it say.

   Cond(g, 1) with g TRUE: T, then the WHILE writes 1 and sets g FALSE;
   Cond(g, 2): F. The same with CondS after g := TRUE: T3, then F.
*)
MODULE M;
VAR g: BOOLEAN;
PROCEDURE Cond(VAR b: BOOLEAN; x: INTEGER);
BEGIN
  IF x = x THEN END
  IF b THEN Write("T") ELSE Write("F") END
  IF x # x THEN END
  WHILE b DO Write(x) b := FALSE END
END Cond;
PROCEDURE* CondS(VAR b: BOOLEAN; x: INTEGER);
BEGIN
  IF x = x THEN END
  IF b THEN Write("T") ELSE Write("F") END
  IF x # x THEN END
  WHILE b DO Write(x) b := FALSE END
END CondS;
BEGIN
  g := TRUE Cond(g, 1) Cond(g, 2) g := TRUE CondS(g, 3) CondS(g, 4) WriteLn
END M.
