(* expect: "6553533734"

   One program under the default RAM and both mapped RAM ranges.

   The serial routines use the write bank's registers: a value cached in
   one of them before a Write item is gone after it.

   9 ORB 65535 = 65535; 33733 - 65535 = 33734 (mod 65536).
*)
MODULE M; VAR g3: INTEGER; a1: ARRAY 8 OF INTEGER;
PROCEDURE P; VAR l3: INTEGER;
BEGIN l3 := $FFFF; Write(a1[6] ORB l3, g3 + 33733 - (l3 ORB 1000)) END P;
BEGIN g3 := 0; a1[6] := 9; P END M.
