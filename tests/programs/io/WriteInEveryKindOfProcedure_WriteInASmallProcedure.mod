(* expect: "abc1234 04D2 0 65535 FFFF 00FF|4660 1234 4661 2468 291 100 4760 "
   expect: "1 1|x4560\r\n"
   expect: "\r\n"

   1234 = 04D2h, 4660 = 1234h, 9320 = 2468h.
*)
MODULE M;
SFR T0IC; PSW;
CONST K = 1234;
VAR g: INTEGER;
PROCEDURE* P;
VAR l: INTEGER; lb: BOOLEAN;
BEGIN

    l := 4660 lb := TRUE
    Write("abc", K, " ", K:h, " ", 0, " ", 65535, " ", 65535:h, " ", 255:h, "|")
    Write(l, " ", l:h, " ", l + 1, " ", l * 2:h, " ", l DIV 16, " ", g, " ", g + l, " ")
    Write(lb, " ", TRUE, "|")
    WriteLn("x", l - g)
    WriteLn
    Write("")
END P;
BEGIN g := 100 P
END M.
