(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "6 5 9 7 8 4 3 2 3 1 2 2\r\n"

   A constant stored into a variable stays known in its register beside
   the variable; every other way the variable or the register changes must
   end that. x := 5; y := 5, then Set changes x through a VAR parameter:
   6 5. In L, p and q get 7 and Set makes p 9: 9 7. a[1..3] := 4, then
   a[i] := 8 with i = 3 (x > 5): a[3] = 8, a[2] = 4. z := 2; x := 2; then
   z + 1 = 3 and x stays 2. k counts three passes: 3. S stores 1 into its
   u and, through v, into y, then adds 1 to y: 1 2; y is 2 afterwards.
*)
MODULE M;
VAR x, y, z, i, k: INTEGER; a: ARRAY 3 OF INTEGER;
PROCEDURE Set(VAR v: INTEGER; n: INTEGER);
BEGIN v := n END Set;
PROCEDURE L;
  VAR p, q: INTEGER;
BEGIN
  p := 7; q := 7;
  Set(p, 9);
  Write(p, " ", q, " ")
END L;
PROCEDURE* S(VAR v: INTEGER);
  VAR u: INTEGER;
BEGIN
  u := 1; v := 1; v := v + 1;
  Write(u, " ", v, " ")
END S;
BEGIN
  x := 5; y := 5;
  Set(x, 6);
  Write(x, " ", y, " ");
  L;
  a[1] := 4; a[2] := 4; a[3] := 4;
  i := 2; IF x > 5 THEN i := 3 END;
  a[i] := 8;
  Write(a[3], " ", a[2], " ");
  z := 2; x := 2; z := z + 1;
  Write(z, " ", x, " ");
  k := 0; FOR i := 1 TO 3 DO k := k + 1 END;
  Write(k, " ");
  S(y); Write(y);
  WriteLn
END M.
