MODULE Dimmer;
(* A dimmer: the potentiometer on analog input AN0 sets the brightness of
   a lamp on P7.0, driven by channel 0 of the PWM module at 19.5 kHz
   (1024 counts of 50 ns a period). Every 10 ms the program reads the
   input (0 to 1023) and makes the pulse high for that many counts of the
   1024: the width register holds 1024 - value. Dimmer.stim turns the
   potentiometer in c167sim. *)
SFR PW0;
VAR i, v, w: INTEGER;
INSERT adc.inc;
INSERT pwm.inc;
INSERT delay.inc;
BEGIN
  PwmStart(0, 1023, 1024, 0);            (* edge aligned, fCPU; dark *)
  FOR i := 1 TO 4 DO
    AdcRead(0, v);
    PwmWidth(0, 1024 - v);
    w := PW0;
    WriteLn("AN0 ", v, ": width ", w, ", duty ", v * 25 DIV 256, " %");
    DelayMs(10)
  END
END Dimmer.
