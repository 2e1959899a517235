MODULE Ring;
(* A ring buffer fed by the timer-0 interrupt: each tick puts the next of
   the numbers 1 .. Total into the buffer while it has room; the main loop
   takes them out in order, sums them, their squares and their decimal
   digits, and sleeps while the buffer is empty. *)

SFR
  T0; T0REL; T01CON; T0IC; PSW;

CONST
  Size = 8;
  Total = 60;

VAR
  buf: ARRAY Size OF INTEGER;
  head, tail, produced, consumed, sum, squares, digits, v, psw: INTEGER;

PROCEDURE ISR [32];
BEGIN
  IF (produced < Total) & (produced - consumed < Size) THEN
    produced := produced + 1;
    buf[head] := produced;
    head := head ANDB 7 + 1
  END
END ISR;

BEGIN
  head := 1; tail := 1; produced := 0; consumed := 0;
  sum := 0; squares := 0; digits := 0;
  T01CON := 0;
  T0 := $FFE0; T0REL := $FFE0;     (* an overflow every 32 counts of fCPU / 8 *)
  T0IC := $0044;                   (* T0IE, level 1 *)
  T01CON := $0040;                 (* T0R *)
  psw := PSW; PSW := psw ORB $0800;
  WHILE consumed < Total DO
    IF consumed # produced THEN
      v := buf[tail];
      tail := tail ANDB 7 + 1;
      consumed := consumed + 1;
      sum := sum + v;
      squares := squares + v * v;
      WHILE v > 0 DO
        digits := digits + v MOD 10;
        v := v DIV 10
      END
    ELSE
      Sleep
    END
  END;
  T01CON := 0; T0IC := 0;
  WriteLn(consumed, " ", sum, " ", squares, " ", digits)
END Ring.
