(* expect: "0 65535 65534 0 65535 1 4464 1 1 21845 7142 6 195 80 1 0\r\n"

   INTEGER is an unsigned 16-bit word: sums, differences and products wrap
   modulo 65536, and DIV and MOD treat values of 32768 and above as large
   positive numbers.
*)
MODULE M;
PROCEDURE P;
VAR x, y: INTEGER;
BEGIN

    x := 65535  x := x + 1  Write(x, " ")
    x := x - 1  Write(x, " ")
    x := x + x  Write(x, " ")
    y := 256  x := y * y  Write(x, " ")
    x := 255  x := x * 257  Write(x, " ")
    x := x DIV 65535  Write(x, " ")
    x := 40000  y := 30000  x := x + y  Write(x, " ")
    x := 65535  x := x * x  Write(x, " ")
    x := 65535  y := 7  x := x MOD y  Write(x, " ")
    x := 65535  x := x DIV 3  Write(x, " ")
    x := 50000  x := x DIV y  Write(x, " ")
    x := 50000  x := x MOD y  Write(x, " ")
    x := 50000  x := x DIV 256  Write(x, " ")
    x := 50000  x := x MOD 256  Write(x, " ")
    x := 0  x := x - 65535  Write(x, " ")
    x := 32768  x := x + 32768  Write(x)
    WriteLn

END P;
BEGIN P
END M.
