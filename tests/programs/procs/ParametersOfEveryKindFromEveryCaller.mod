(* expect: "1 3 0 1 0;4 0|4 6 4 0 0;10 1|\r\n"
   expect: "10 11 1 1 1;21 0|20 5 21 0 1;25 1|\r\n"
   expect: "10 11 1 1 1;21 0|20 5 21 0 1;25 1|\r\n"

   F and S print their parameters and then write both VAR parameters:
   c := a + b and u := ~t.

   The same calls from a frame procedure and from a small procedure, with
   their own variables as actual parameters.

   main: F(1, 3, 0, TRUE, FALSE) -> gc = 4, gu = FALSE;
         S(4, 6, 4, FALSE, FALSE) -> gc = 10, gu = TRUE.
   Fr, Sm: F(10, 11, 1, TRUE, TRUE) -> lc = 21, lu = FALSE;
           S(20, 5, 21, FALSE, TRUE) -> lc = 25, lt = TRUE.
*)
MODULE M;
VAR gx, gc: INTEGER; gt, gu: BOOLEAN;

PROCEDURE F(a, b: INTEGER; VAR c: INTEGER; t: BOOLEAN; VAR u: BOOLEAN);
BEGIN Write(a, " ", b, " ", c, " ", t, " ", u, ";") c := a + b u := ~t
END F;
PROCEDURE* S(a, b: INTEGER; VAR c: INTEGER; t: BOOLEAN; VAR u: BOOLEAN);
BEGIN Write(a, " ", b, " ", c, " ", t, " ", u, ";") c := a + b u := ~t
END S;
PROCEDURE Fr;
VAR lx, lc: INTEGER; lt, lu: BOOLEAN;
BEGIN
  lx := 10 lc := 1 lt := TRUE lu := TRUE
  F(lx, lx + 1, lc, lt, lu) Write(lc, " ", lu, "|")
  S(lx * 2, 5, lc, lu, lt) Write(lc, " ", lt, "|")
END Fr;
PROCEDURE* Sm;
VAR lx, lc: INTEGER; lt, lu: BOOLEAN;
BEGIN
  lx := 10 lc := 1 lt := TRUE lu := TRUE
  F(lx, lx + 1, lc, lt, lu) Write(lc, " ", lu, "|")
  S(lx * 2, 5, lc, lu, lt) Write(lc, " ", lt, "|")
END Sm;
BEGIN
  gx := 3 gc := 0 gt := FALSE gu := FALSE
  F(1, gx, gc, TRUE, gu) Write(gc, " ", gu, "|")
  S(gx + 1, gx * 2, gc, gt, gu) Write(gc, " ", gu, "|")
  WriteLn
  Fr WriteLn
  Sm WriteLn
END M.
