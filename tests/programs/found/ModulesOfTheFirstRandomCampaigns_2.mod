(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$10000 -re$1FFFE
   expect: "1\r\n"
   expect: "0\r\n"

   A minimised module of the random tester's first campaigns, kept as it
   failed.

   Elements of 10-byte records: the scaled index read MDL from RAM.
   A frame variable and a field cached in the write bank at -op1 and -op2.
*)
MODULE M;
TYPE Row = ARRAY 4 OF INTEGER; Rec = RECORD a, b: INTEGER; v: ARRAY 3 OF INTEGER END;
VAR g4: ARRAY 4 OF Rec; g5: ARRAY 1 OF Row; g7: ARRAY 5 OF INTEGER; g8, g10: INTEGER; g11: Rec;
BEGIN
  g4[2].a := 1 g4[4].v[2] := 1
  FOR g10 := 1 TO 1 DO g5[g10][1] := 1 g5[g10][1] := 0 g5[g10][1] := 1 g5[g10][4] := 0 END
  g7[2] := 43 g11.b := 0
  WHILE g10 < 4 DO
    g11.v[1] := g5[1][1]
    WriteLn((g5[1][(g11.v[1])]) - g11.b ANDB (g4[2].a))
    g8 := 1
    g11.b := g5[1][(g4[(g7[g8 + 1] ANDB 3) + 1].v[2])]
    g10 := g10 + 1
  END
END M.
