(* sim: --irq 32:400:3
   expect: "<1><1><2><2><3><3> 41748 63\r\n"

   Interrupts arrive while the main body runs a loop in registers: the
   interrupt procedure (its own bank, locals in registers, a FOR loop and
   Write) must leave the main body's result intact. The main body then
   sleeps until the third interrupt has come.

   500500 = 7 * 65536 + 41748; sum = 11 + 21 + 31.
*)
MODULE M;
SFR T0IC; PSW;
VAR ticks, sum, s, i, psw: INTEGER;
PROCEDURE ISR [32];
VAR k, m: INTEGER;
BEGIN
  ticks := ticks + 1 k := ticks * 10 m := k + 1 sum := sum + m
  FOR k := 1 TO 2 DO Write("<", ticks, ">") END
END ISR;
BEGIN
  ticks := 0 sum := 0 s := 0
  T0IC := 68 psw := PSW psw := psw ORB 2048 PSW := psw
  FOR i := 1 TO 1000 DO s := s + i END
  WHILE ticks < 3 DO Sleep END
  WriteLn(" ", s, " ", sum)
END M.
