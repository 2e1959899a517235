(* sim: --irq 32:300:2000
   expect: "50 2,2,3,5,3\r\n"
   expect: "3 2,5,3,3,3,3,5,55 3\r\n"
   expect: "3,3,3,8,55 5\r\n"

   Values travel between module arrays and records, the registers of a small
   procedure, the frame of a frame procedure (its own array and record) and
   the registers of an interrupt procedure.

   Sm(3): u = 3, w = 2, a[4] := 5, a[1] := 2, p.y := 3, prints p.x.
   Fr(2): la = 2, 5, 3; lp = (55, 3) copied back to p; a[1], a[2] := 3.
   ISR: a[4] := 5 + 3, p.y := 5.
   Requests come every 300 instructions; those before T0IE is set
   are dropped when T0IC is written, the first one after it runs
   the copy, the rest find done = 1.
*)
MODULE M;
SFR T0IC; PSW;
TYPE Pt = RECORD x, y: INTEGER END;
  Box = RECORD lo, hi: Pt; tag: INTEGER; v: ARRAY 3 OF INTEGER END;
VAR a: ARRAY 4 OF INTEGER; p: Pt; i, s, done, psw: INTEGER;
PROCEDURE* Sm(k: INTEGER);
VAR u, w: INTEGER;
BEGIN
  u := a[k] w := a[2] a[k + 1] := u + w a[1] := w p.y := u u := p.x Write(u, " ")
END Sm;
PROCEDURE Fr(k: INTEGER);
VAR la: ARRAY 3 OF INTEGER; lp: Pt; v: INTEGER;
BEGIN
  v := a[k] la[1] := v la[2] := a[4] la[k + 1] := a[k + 1]
  lp := p v := la[2] lp.x := lp.x + v p := lp
  a[1] := la[3] i := 2 a[i] := la[k + 1]
  v := lp.y Write(v, " ")
  FOR v := 1 TO 3 DO s := la[v] Write(s, ",") END
END Fr;
PROCEDURE ISR [32];
VAR u, w: INTEGER;
BEGIN
  IF done = 0 THEN u := a[4] w := p.y a[4] := u + w p.y := u done := 1 END
END ISR;
BEGIN
  FOR i := 1 TO 4 DO a[i] := i END p.x := 50 p.y := 60
  Sm(3)
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.y Write(s) WriteLn
  Fr(2)
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.x Write(s, " ") s := p.y Write(s) WriteLn
  done := 0 T0IC := 68 psw := PSW psw := psw ORB 2048 PSW := psw
  WHILE done = 0 DO END
  FOR i := 1 TO 4 DO s := a[i] Write(s, ",") END s := p.x Write(s, " ") s := p.y Write(s) WriteLn
END M.
