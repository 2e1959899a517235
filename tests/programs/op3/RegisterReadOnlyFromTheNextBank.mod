(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "42 14\r\n"

   A small procedure's parameter that only an output statement reads: the
   procedure never names its register (the output reads it from the next
   bank through CP), so no loop may take that register for g. g adds i + 1
   for i = 1 to 4: 14.
*)
MODULE M;
VAR g: INTEGER;
PROCEDURE* S(x: INTEGER);
  VAR i: INTEGER;
BEGIN
  g := 0;
  FOR i := 1 TO 4 DO g := g + i; g := g + 1 END;
  WriteLn(x, " ", g)
END S;
BEGIN S(42) END M.
