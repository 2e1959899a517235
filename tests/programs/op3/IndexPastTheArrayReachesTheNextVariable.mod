(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "20 81\r\n"

   An index past the array reaches the variables behind it (g, then i,
   then s): no register may hold a variable that an element access can
   reach. First loop: g = 1, a[2] := 10; g = 2, then a[3] := 20 writes g.
   Second loop, s and 1 each pass: a[1] = 2 (3), a[2] = 10 (14), a[3] = g
   = 20 (35), a[4] = i = 4 (40), a[5] = s itself = 40 (81).
*)
MODULE M;
VAR a: ARRAY 2 OF INTEGER; g, i, s: INTEGER;
BEGIN
  a[1] := 2; a[2] := 3;
  g := 0;
  FOR i := 1 TO 2 DO g := g + 1; a[i + 1] := g * 10 END;
  s := 0;
  FOR i := 1 TO 5 DO s := s + a[i]; s := s + 1 END;
  WriteLn(g, " ", s)
END M.
