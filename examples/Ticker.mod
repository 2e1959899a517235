MODULE Ticker;
(* An interrupt procedure counts the overflows of timer 0; the main loop
   sleeps until an interrupt has come and reports every new count. *)

SFR
  T0IC;                          (* T0 interrupt control: T0IE is bit 6 *)
  Status = PSW;                  (* IEN, bit 11, lets interrupts in *)
  T01CON; T0REL;

CONST
  Ticks = 5;

VAR
  ticks, seen, psw: INTEGER;

PROCEDURE ISR [32];              (* vector 32 is T0INT *)
BEGIN
  ticks := ticks + 1
END ISR;

BEGIN
  ticks := 0;
  seen := 0;
  T0REL := $F000;                (* timer 0 reload value *)
  T01CON := $0040;               (* T0R: timer 0 runs *)
  T0IC := $0044;                 (* T0IE (bit 6), interrupt level 1 (bits 2..5) *)
  psw := Status;                 (* an SFR is read into a variable, *)
  Status := psw ORB $0800;       (* changed there and written back: IEN on *)
  WHILE seen < Ticks DO
    Sleep;                       (* idle until the next interrupt *)
    IF ticks # seen THEN
      seen := ticks;
      WriteLn("tick ", seen)
    END
  END;
  psw := Status;
  Status := psw ANDB $F7FF;      (* IEN off again *)
  WriteLn("done after ", seen, " ticks")
END Ticker.
