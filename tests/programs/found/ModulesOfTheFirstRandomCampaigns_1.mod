(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$10000 -re$1FFFE
   expect: "1\r\n"

   A minimised module of the random tester's first campaigns, kept as it
   failed.

   Elements of 10-byte records: the scaled index read MDL from RAM.
   An index read from a record field inside a WHILE loop. Pass 1:
   (1 - 0) ANDB 1 = 1, then g11.b := g5[1][g4[(43 ANDB 3) + 1].v[2]] = 1;
   pass 2: (1 - 1) ANDB 1 = 0.
*)
MODULE M;
TYPE Rec = RECORD a, b: INTEGER; f: BOOLEAN; v: ARRAY 2 OF INTEGER END;
VAR g7: INTEGER; g9: Rec; g11: ARRAY 1 OF Rec;
PROCEDURE Proc21(n22: INTEGER; p23: BOOLEAN);
BEGIN WriteLn(g11[1].v[1]) END Proc21;
PROCEDURE Proc43(n44: INTEGER; VAR p45: BOOLEAN; p46: BOOLEAN);
BEGIN Proc21(0, g11[1].f) END Proc43;
BEGIN
  FOR g7 := 1 TO 1 DO g11[g7].a := 0 g11[g7].b := 0 g11[g7].f := FALSE g11[g7].v[1] := 1 g11[g7].v[2] := 0 END
  Proc43(0, g9.f, g11[1].f)
END M.
