(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$10000 -re$1FFFE
   expect: "00\r\n"

   A minimised module of the random tester's first campaigns, kept as it
   failed.

   Elements of 10-byte records: the scaled index read MDL from RAM.
*)
MODULE M;
TYPE Row = ARRAY 1 OF INTEGER; Rec = RECORD b: INTEGER; v: ARRAY 1 OF INTEGER END;
VAR g4: ARRAY 1 OF INTEGER; g5: ARRAY 1 OF Row; g6: Rec; g9: INTEGER;
PROCEDURE Proc12(p13: INTEGER);
  VAR l14: Rec; l15: INTEGER;
BEGIN
  l14.b := 0 l15 := 0
  WriteLn(l15 XORB l14.b, (g4[1] - l14.b) ORB (g5[1][1]))
END Proc12;
BEGIN
  FOR g9 := 1 TO 1 DO g5[g9][1] := 0 g5[g9][1] := 0 END
  g6.v[1] := 0 g4[1] := (g5[1][1] ANDB (g6.v[1]))
  Proc12(g6.v[1])
END M.
