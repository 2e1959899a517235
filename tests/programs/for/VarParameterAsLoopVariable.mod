(* expect: "10 5 14 6 5 6"

   P: 1+2+3+4 = 10, v ends at 5; Q: 2+3+4+5 = 14, v ends at 6.
*)
MODULE M;
VAR g, k: INTEGER;
PROCEDURE P(VAR v: INTEGER);
VAR s: INTEGER;
BEGIN s := 0 FOR v := 1 TO 4 DO s := s + v END Write(s, " ", v, " ") END P;
PROCEDURE* Q(VAR v: INTEGER);
VAR s: INTEGER;
BEGIN s := 0 FOR v := 2 TO 5 DO s := s + v END Write(s, " ", v, " ") END Q;
BEGIN P(g) Q(k) Write(g, " ", k)
END M.
