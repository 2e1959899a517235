(* sim: --irq 32:300:1
   expect: "abc1234 04D2 0 65535 FFFF 00FF|4660 1234 4661 2468 291 100 4760 "
   expect: "1 1|x4560\r\n"
   expect: "\r\n"

   1234 = 04D2h, 4660 = 1234h, 9320 = 2468h.
*)
MODULE M;
SFR T0IC; PSW;
CONST K = 1234;
VAR g, psw: INTEGER;
PROCEDURE ISR [32];
VAR l: INTEGER; lb: BOOLEAN;
BEGIN

    l := 4660 lb := TRUE
    Write("abc", K, " ", K:h, " ", 0, " ", 65535, " ", 65535:h, " ", 255:h, "|")
    Write(l, " ", l:h, " ", l + 1, " ", l * 2:h, " ", l DIV 16, " ", g, " ", g + l, " ")
    Write(lb, " ", TRUE, "|")
    WriteLn("x", l - g)
    WriteLn
    Write("")
g := 0
END ISR;
BEGIN g := 100 T0IC := 68 psw := PSW psw := psw ORB 2048 PSW := psw
WHILE g # 0 DO END
END M.
