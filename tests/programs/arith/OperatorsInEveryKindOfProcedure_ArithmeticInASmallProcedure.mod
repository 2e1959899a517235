(* expect: "10 4 21 2 1 56 3 3 21 0 7 65532 24464 81 6 15 2 13 20 3 6 65528 "
   expect: "2 7 3 300\r\n"

   Every operator with variable and constant operands, powers of two (shifts
   and masks), precedence, and a final look at the operands themselves: an
   operator must never change the variable it reads.

   300 * 300 = 90000 = 65536 + 24464; 24464 DIV 300 = 81; 3 - 7 wraps to
   65532; 65528 + 7 + 3 = 65538 wraps to 2.
*)
MODULE M;
PROCEDURE* P;
VAR a, b, c, r: INTEGER;
BEGIN

    a := 7 b := 3 c := 300
    r := a + b  Write(r, " ")
    r := a - b  Write(r, " ")
    r := a * b  Write(r, " ")
    r := a DIV b  Write(r, " ")
    r := a MOD b  Write(r, " ")
    r := a * 8  Write(r, " ")
    r := a DIV 2  Write(r, " ")
    r := a MOD 4  Write(r, " ")
    r := a * 3  Write(r, " ")
    r := a * 0  Write(r, " ")
    r := a + 0  Write(r, " ")
    r := b - a  Write(r, " ")
    r := c * c  Write(r, " ")
    r := c * c DIV c  Write(r, " ")
    r := a ANDB 6  Write(r, " ")
    r := a ORB 8  Write(r, " ")
    r := a XORB 5  Write(r, " ")
    r := a + b * 2  Write(r, " ")
    r := (a + b) * 2  Write(r, " ")
    r := a - b - 1  Write(r, " ")
    r := a DIV b * b  Write(r, " ")
    r := 65535 - a  Write(r, " ")
    r := r + a + b  Write(r, " ")
    WriteLn(a, " ", b, " ", c)

END P;
BEGIN P
END M.
