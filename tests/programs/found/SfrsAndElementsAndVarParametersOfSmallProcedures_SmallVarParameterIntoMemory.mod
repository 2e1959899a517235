(* expect: "=9 9 9 10\r\n"

   An SFR takes the value of an element and gives its value to one; a small
   procedure's VAR parameter is stored into module memory and fields.

   The SFR's value lands in elements and in VAR parameters of both kinds
   of procedure, also while DPP3 maps a RAM page.
   l = x = 9: "=" only.
*)
MODULE M; VAR g, i: INTEGER; a: ARRAY 3 OF INTEGER; r: RECORD f, h: INTEGER END;
PROCEDURE* P(VAR x: INTEGER); VAR l: INTEGER;
BEGIN i := 2; a[i] := x; a[1] := x; r.h := x; l := 9;
  IF l = x THEN Write("=") END; IF x > l THEN Write(">") END; g := x + 1
END P;
BEGIN g := 9; P(g); WriteLn(a[1], " ", a[2], " ", r.h, " ", g) END M.
