(* input: "A\x01BCDEF"
   expect: "65,1,66,67,68,68,69,70,70\r\n"

   Read stores the received byte in a module variable, a Boolean, a record
   field, a frame variable, a small procedure's variable and through VAR
   parameters of both kinds of procedure.

   The bytes are 65, 1, 66 .. 70: g = 65, gb = 1 (TRUE), p.y = 66; Fr(g):
   l = 67, g = 68, then g written again: 68; Sm(p.x): l = 69, p.x = 70,
   written again: 70.
*)
MODULE M;
TYPE Pt = RECORD x, y: INTEGER END;
VAR g: INTEGER; gb: BOOLEAN; p: Pt;
PROCEDURE Fr(VAR v: INTEGER);
VAR l: INTEGER;
BEGIN Read(l) Read(v) Write(l, ",", v, ",")
END Fr;
PROCEDURE* Sm(VAR v: INTEGER);
VAR l: INTEGER;
BEGIN Read(l) Read(v) Write(l, ",", v, ",")
END Sm;
BEGIN
  Read(g) Read(gb) Read(p.y) Write(g, ",", gb, ",", p.y, ",")
  Fr(g) Write(g, ",") Sm(p.x) Write(p.x) WriteLn
END M.
