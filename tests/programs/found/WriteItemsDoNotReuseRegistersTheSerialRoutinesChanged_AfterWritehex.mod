(* expect: "100079\r\n"

   One program under the default RAM and both mapped RAM ranges.

   The serial routines use the write bank's registers: a value cached in
   one of them before a Write item is gone after it.

   a1 = 9, 18; g2 = 3 after the loop; 6 - 65535 = 7; (65535 - 3) MOD 2 = 0.
*)
MODULE M; CONST K2 = 6; VAR g1, g2: INTEGER; a1: ARRAY 2 OF INTEGER;
PROCEDURE P(p4: INTEGER); BEGIN WriteLn(1, (K2 - p4):h, a1[(p4 - g2) MOD 2 + 1]) END P;
BEGIN g1 := 65535; FOR g2 := 1 TO 2 DO a1[g2] := g2 * 9 END; P(g1) END M.
