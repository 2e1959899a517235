(* expect: "9 10"

   A store of a VAR parameter's value into a procedure variable: the register
   that held the variable's old value (cached at -op2) no longer does.

   y := v = 9; l[1][2] := 9; g := 10.
*)
MODULE M; VAR g: INTEGER;
PROCEDURE P(VAR v: INTEGER);
  VAR x, y: INTEGER; l: ARRAY 1 OF ARRAY 2 OF INTEGER;
BEGIN
  y := 2; x := y + 1; x := v; y := x; Write(y, " ");
  l[1][2] := 0; l[1][2] := v; g := l[1][2] + 1; Write(g)
END P;
BEGIN g := 9; P(g) END M.
