(* expect: "00007 0\r\n"

   One program under the default RAM and both mapped RAM ranges.

   The serial routines use the write bank's registers: a value cached in
   one of them before a Write item is gone after it.

   12 DIV 295 - 0 = 0; (0 ANDB 18443) + 0 = 0.
*)
MODULE M;
PROCEDURE S(p3, g2: INTEGER); BEGIN WriteLn(12 DIV (g2 ORB 1) - p3, 7:h, " ", p3 ANDB 18443 + p3) END S;
BEGIN S(0, 295) END M.
