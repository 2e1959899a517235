(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "7 13 12 1 4 9 16 30\r\n10 0012 28\r\n9 18 27 9 4\r\n9 5 14\r\n"

   Output statements next to values that live on in registers: an output
   statement may leave the bank switch out only where nothing it or the
   serial routines change is read afterwards. a = 7, b = 5, s = 12; b :=
   13. The squares 1, 4, 9, 16 are stored, written and summed: 30. Sm(9):
   u = 10, v = 18 = 0012h, then u = 28 (u and v live in the procedure's
   registers). Fr(3): q = 9, k * q for k = 1 to 3 is 9, 18, 27; afterwards
   k is 4. Fq(5): q = 9, then 9 + 5 = 14.
*)
MODULE M;
VAR a, b, s, i: INTEGER; t: ARRAY 4 OF INTEGER;
PROCEDURE* Sm(p: INTEGER);
  VAR u, v: INTEGER;
BEGIN
  u := p + 1; v := p * 2;
  Write(u, " ", v:h, " ");
  u := u + v;
  WriteLn(u)
END Sm;
PROCEDURE Fr(n: INTEGER);
  VAR k, q: INTEGER;
BEGIN
  q := n * 3;
  FOR k := 1 TO n DO Write(k * q, " ") END;
  Write(q, " ", k)
END Fr;
PROCEDURE Fq(n: INTEGER);
  VAR q: INTEGER;
BEGIN
  q := n + 4;
  Write(q, " ", n, " ");
  q := q + n;
  WriteLn(q)
END Fq;
BEGIN
  a := 7; b := 5;
  s := a + b;
  Write(a, " ");
  b := s + 1;
  Write(b, " ", s, " ");
  s := 0;
  FOR i := 1 TO 4 DO t[i] := i * i; Write(t[i], " "); s := s + t[i] END;
  WriteLn(s);
  Sm(9);
  Fr(3);
  WriteLn;
  Fq(5)
END M.
