MODULE Ticker;
(* Timer 0 overflows every 10 ms and its interrupt procedure, from
   tick0.inc, counts the overflows in Ticks; the main loop sleeps until an
   interrupt has come and reports every new count. *)

CONST
  Count = 5;

VAR
  Ticks, seen: INTEGER;          (* Ticks: the count tick0.inc needs *)

INSERT tick0.inc;

BEGIN
  Ticks := 0;
  seen := 0;
  Tick0Start(3, 62411);          (* fCPU / 64 at 20 MHz, 3125 counts: 10 ms *)
  WHILE seen < Count DO
    Sleep;                       (* idle until the next interrupt *)
    IF Ticks # seen THEN
      seen := Ticks;
      WriteLn("tick ", seen)
    END
  END;
  Tick0Stop;
  WriteLn("done after ", seen, " ticks")
END Ticker.
