(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "4 9 4\r\n"
   expect: "9 4\r\n"
   expect: "1 2 6\r\n"
   expect: "2 6\r\n"
   expect: "4 4\r\n"
   expect: "3"

   A VAR parameter names the module variable that the procedure also
   writes by name, and a local passed as VAR parameter changes in the
   callee. P(g, 3): g = 3, then g = 4 (a is g: 4), h = 4, g = 9.
   P(h, 1): h = 1, g = 2 (a is h: 1), h = 1, h = 6. The register procedure
   P2(g, 3) keeps a's address in its register: g = 3, g = 4, h = a = 4.
   Q: t = 1 + 1 + 1.
*)
MODULE M;
VAR g, h: INTEGER;
PROCEDURE P(VAR a: INTEGER; b: INTEGER);
BEGIN
  a := b; g := b + 1; Write(a, " ");
  h := a; a := h + 5; Write(g, " ", h)
END P;
PROCEDURE* P2(VAR a: INTEGER; b: INTEGER);
BEGIN a := b; g := b + 1; h := a END P2;
PROCEDURE Inc(VAR v: INTEGER);
BEGIN v := v + 1 END Inc;
PROCEDURE Q;
  VAR t: INTEGER;
BEGIN t := 1; Inc(t); Inc(t); Write(t) END Q;
BEGIN
  g := 0; h := 0;
  P(g, 3); WriteLn; WriteLn(g, " ", h);
  P(h, 1); WriteLn; WriteLn(g, " ", h);
  P2(g, 3); WriteLn(g, " ", h);
  Q
END M.
