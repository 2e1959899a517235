(* expect: "<10>[10]<11>10 40320 35200 610 43211234\r\n"

   Procedures nested in a procedure, a small one calling a frame one with an
   expression of its own parameter; recursion of frame procedures with
   frame variables and VAR results, and of a small procedure.

   9! = 362880 = 5 * 65536 + 35200.
*)
MODULE M;
VAR g: INTEGER;
PROCEDURE Outer(n: INTEGER);
  VAR k: INTEGER;
  PROCEDURE Inner(m: INTEGER);
  BEGIN Write("<", m, ">") END Inner;
  PROCEDURE* InnerS(m: INTEGER);
  BEGIN Write("[", m, "]") Inner(m + 1) END InnerS;
BEGIN k := n * 2 Inner(k) InnerS(k) Write(k, " ") END Outer;
PROCEDURE Fact(n: INTEGER; VAR r: INTEGER);
VAR t: INTEGER;
BEGIN IF n <= 1 THEN r := 1 ELSE Fact(n - 1, t) r := n * t END END Fact;
PROCEDURE Fib(n: INTEGER; VAR r: INTEGER);
VAR a, b: INTEGER;
BEGIN IF n < 2 THEN r := n ELSE Fib(n - 1, a) Fib(n - 2, b) r := a + b END END Fib;
PROCEDURE* Down(n: INTEGER);
BEGIN IF n > 0 THEN Write(n) Down(n - 1) Write(n) END END Down;
BEGIN
  Outer(5)
  Fact(8, g) Write(g, " ") Fact(9, g) Write(g, " ") Fib(15, g) Write(g, " ") Down(4)
  WriteLn
END M.
