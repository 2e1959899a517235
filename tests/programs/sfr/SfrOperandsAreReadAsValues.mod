(* options:
   options: -rs$40000 -re$4FFFE
   expect: "6 6 29 4 000C 7 ok\r\n"

   CAPREL is a plain register while nothing captures (a port would read
   its input pins as 0). 5 + 1; 5 XORB 3 = 6; 12 * 2 + 5 = 29; 5 - 1 = 4;
   12 = 000C; a[CAPREL] is a[5]
   = 7; 5 ORB 8 = 13.
*)
MODULE M;
SFR CAPREL; Dir = DP2;
VAR x: INTEGER; a: ARRAY 6 OF INTEGER;
PROCEDURE F; VAR l: INTEGER;
BEGIN l := Dir * 2 + CAPREL Write(l, " ") END F;
PROCEDURE* S; VAR r: INTEGER;
BEGIN r := CAPREL - 1 Write(r, " ", Dir:h, " ") END S;
BEGIN
  CAPREL := 5 Dir := 12
  x := CAPREL + 1 Write(x, " ", CAPREL XORB 3, " ")
  F S
  a[CAPREL] := 7 x := a[5] Write(x, " ")
  IF CAPREL ORB 8 = 13 THEN WriteLn("ok") END
END M.
