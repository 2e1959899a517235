(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$10000 -re$1FFFE
   expect: "a = 5 b = 7\r\n"
   expect: "64 8 56\r\n"

   A small procedure's register variable passed to a VAR formal: with the
   RAM mapped over DPP3 no 16-bit address reaches the register bank, so the
   variable travels through a copy; the callee's writes must arrive, also
   when the same variable is given to two VAR formals.

   Set: a = 5; SetS: b = 2 + 5 = 7. Two(a, a): x and y both a: a = 7,
   a = 8, a = 8 * 8 = 64. Two(b, a): b = 7, a = 8, b = 7 * 8 = 56.
*)
MODULE M;
PROCEDURE Set(VAR x: INTEGER; v: INTEGER); BEGIN x := v END Set;
PROCEDURE* SetS(VAR x: INTEGER; v: INTEGER); BEGIN x := x + v END SetS;
PROCEDURE Two(VAR x, y: INTEGER); BEGIN x := 7; y := x + 1; x := x * y END Two;
PROCEDURE* P; VAR a, b: INTEGER;
BEGIN a := 1; b := 2; Set(a, 5); SetS(b, a); WriteLn("a = ", a, " b = ", b);
  Two(a, a); Write(a, " "); Two(b, a); WriteLn(a, " ", b)
END P;
BEGIN P END M.
