(* expect: "0,5,6,0,3,4\r\n"
   expect: "0,7,8,0,9\r\n"

   An element or a field passed for a VAR parameter: the callee writes the
   element itself.

   Main body: a[2] := 5, a[3] := 6 (i = 3), p.y := 4, p.x := 3, so a is 0,
   5, 6, 0 and p is 3, 4. Fr: la[2] := 7, la[3] := 8 (k = 3), lp.y := 9: 0,
   7, 8, then lp.x = 0 and lp.y = 9.
*)
MODULE M;
TYPE Pt = RECORD x, y: INTEGER END;
  Box = RECORD lo, hi: Pt; tag: INTEGER; v: ARRAY 3 OF INTEGER END;
VAR a: ARRAY 4 OF INTEGER; p: Pt; i, s: INTEGER;
PROCEDURE Put(VAR d: INTEGER; v: INTEGER);
BEGIN d := v
END Put;
PROCEDURE* PutS(VAR d: INTEGER; v: INTEGER);
BEGIN d := v
END PutS;
PROCEDURE Fr;
VAR la: ARRAY 3 OF INTEGER; lp: Pt; k: INTEGER;
BEGIN
  la[1] := 0 la[2] := 0 la[3] := 0 lp.x := 0 lp.y := 0
  Put(la[2], 7) k := 3 PutS(la[k], 8) Put(lp.y, 9)
  FOR k := 1 TO 3 DO s := la[k] Write(s, ",") END s := lp.x Write(s, ",") s := lp.y Write(s)
  WriteLn
END Fr;
BEGIN
  FOR i := 1 TO 4 DO a[i] := 0 END p.x := 0 p.y := 0
  Put(a[2], 5) i := 3 PutS(a[i], 6) Put(p.y, 4) PutS(p.x, 3)
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.x Write(s, ",") s := p.y Write(s)
  WriteLn
  Fr
END M.
