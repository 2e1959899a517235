MODULE Blink;
(* Blinks an LED on pin 0 of port 2 ten times, 20 ms per step (delay.inc),
   and reports every step on serial channel 0.
   Compile it with:  rukc Blink  (writes Blink.asm). *)

SFR
  Led = P2;                      (* an alias: the code names P2 *)
  DP2;

CONST
  Steps = 10;
  StepMs = 20;

VAR
  i: INTEGER;

INSERT delay.inc;

BEGIN
  DP2 := 1;                      (* pin 0 of port 2 drives the LED *)
  WriteLn("Blink");
  FOR i := 1 TO Steps DO
    Led := i ANDB 1;             (* odd steps light the LED *)
    DelayMs(StepMs);
    WriteLn("step ", i)
  END;
  WriteLn("done")
END Blink.
