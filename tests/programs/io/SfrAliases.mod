(* expect: "1000 1000 1001 1002 7 1002\r\n"

   SFRs declared under their own name and under an alias, read and written
   in the main body, a frame procedure, a small procedure and through a VAR
   parameter.

   Rel is T0REL: 1000 read in the main body and in Fr, which adds 1; Sm
   reads 1001 and adds 1; the main body reads 1002. T1REL := 7, FrV reads
   it: 7; SmV reads Rel: 1002.
*)
MODULE M;
SFR Rel = T0REL; T1REL;
VAR x: INTEGER;
PROCEDURE Fr; VAR l: INTEGER; BEGIN l := Rel Write(l, " ") Rel := l + 1 END Fr;
PROCEDURE* Sm; VAR l: INTEGER; BEGIN l := Rel Write(l, " ") Rel := l + 1 END Sm;
PROCEDURE FrV(VAR v: INTEGER); BEGIN v := T1REL END FrV;
PROCEDURE* SmV(VAR v: INTEGER); BEGIN v := Rel END SmV;
BEGIN
  Rel := 1000 x := Rel Write(x, " ") Fr Sm x := Rel Write(x, " ")
  x := 7 T1REL := x x := 0 FrV(x) Write(x, " ") SmV(x) Write(x)
  WriteLn
END M.
