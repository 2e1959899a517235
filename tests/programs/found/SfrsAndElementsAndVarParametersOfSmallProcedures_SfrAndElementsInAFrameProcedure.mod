(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$10000 -re$1FFFE
   expect: "41 42\r\n"
   expect: "5 6\r\n"

   An SFR takes the value of an element and gives its value to one; a small
   procedure's VAR parameter is stored into module memory and fields.

   The SFR's value lands in elements and in VAR parameters of both kinds
   of procedure, also while DPP3 maps a RAM page.
   l = x = 9: "=" only.
*)
MODULE M; SFR T3; VAR ga: ARRAY 4 OF INTEGER; g, h, i, j: INTEGER;
PROCEDURE F(VAR v: INTEGER); BEGIN v := T3 END F;
PROCEDURE* S(VAR v: INTEGER); BEGIN v := T3 END S;
PROCEDURE P; VAR i, j: INTEGER; BEGIN i := 2; j := 3; ga[i] := 41; T3 := ga[i]; ga[j] := T3 + 1; WriteLn(T3, " ", ga[j]) END P;
BEGIN P; T3 := 5; F(g); T3 := 6; S(h); WriteLn(g, " ", h) END M.
