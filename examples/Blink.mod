MODULE Blink;
(* Blinks an LED on pin 0 of port 2 ten times and reports every step on
   serial channel 0.  Compile it with:  rukc Blink  (writes Blink.asm). *)

SFR
  Led = P2;                      (* an alias: the code names P2 *)
  DP2;

CONST
  Steps = 10;
  Delay = 50000;

VAR
  i, d: INTEGER;

BEGIN
  DP2 := 1;                      (* pin 0 of port 2 drives the LED *)
  WriteLn("Blink");
  FOR i := 1 TO Steps DO
    Led := i ANDB 1;             (* odd steps light the LED *)
    d := 0;
    WHILE d < Delay DO d := d + 1 END;
    WriteLn("step ", i)
  END;
  WriteLn("done")
END Blink.
