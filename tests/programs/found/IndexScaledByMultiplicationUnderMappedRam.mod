(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$10000 -re$1FFFE
   expect: "0 77\r\n"

   An index scaled by a multiplication reads MDL, an SFR, through DPP3: with
   the RAM mapped there it needs the page override like every SFR read.

   Records of 12 bytes: the element address is base + index * 12.

   g6.b = 2: g7[2].f is FALSE (written 0) and g7[2].v[3] = 77.
*)
MODULE M;
TYPE Rec = RECORD a, b: INTEGER; f: BOOLEAN; v: ARRAY 3 OF INTEGER END;
VAR g6: Rec; g7: ARRAY 2 OF Rec; i: INTEGER;
BEGIN
  g6.b := 2; g7[1].f := TRUE; g7[2].f := FALSE; g7[2].v[3] := 77; i := 3;
  WriteLn(g7[g6.b].f, " ", g7[g6.b].v[i])
END M.
