(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "40 410 10 30\r\n"

   Variables beside an array that a loop indexes with an index its tests
   bound. First module: k runs from 0 to 3, so a[k] reaches the word before
   the array (g): k = 0: a[0] is g, g := 0, then g = 1, h = 1; k = 1: a[1]
   = 10, g = 2, h = 3; k = 2: g = 3, h = 6; k = 3: a[3] = 30, g = 4, h =
   10. Second: k runs from 1 to 4, so a[k] reaches the word behind the
   array (g) at the last pass: g = 101, 102, 103, 104, h = 101, 203, 306,
   410, and then a[4] := 40 leaves g = 40.
*)
MODULE M;
VAR a: ARRAY 3 OF INTEGER; g, h, k: INTEGER;
BEGIN
  g := 100; h := 0; k := 1;
  WHILE k <= 4 DO g := g + 1; h := h + g; a[k] := k * 10; k := k + 1 END;
  WriteLn(g, " ", h, " ", a[1], " ", a[3])
END M.
