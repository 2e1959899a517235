(* input: "ABC"
   expect: "65 66 67"

   Read gives a variable a new value: a register that held its old value
   (cached at -op2) no longer holds it, also when the character goes to an
   element through its address or to a VAR parameter.

   "A", "B", "C" are 65, 66, 67: l, then v, then a[2] (i = 2) get them.
*)
MODULE M; VAR g: INTEGER;
PROCEDURE P(VAR v: INTEGER);
  VAR l, i, x: INTEGER; a: ARRAY 3 OF INTEGER;
BEGIN
  l := 1; Read(l); x := l; Write(x, " ");
  v := 2; Read(v); x := v; Write(x, " ");
  a[2] := 5; x := a[2]; i := 2; Read(a[i]); x := a[2]; Write(x)
END P;
BEGIN P(g) END M.
