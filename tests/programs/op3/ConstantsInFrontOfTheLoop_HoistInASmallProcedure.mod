(* expect: "11 5\r\n"

   A constant loaded in a loop moves in front of it only when the pass
   reads nothing of the register before the load: t is added before it
   becomes 5 (in a small procedure t lives in a register). s = 1 + 5 + 5.
*)
MODULE M;
PROCEDURE* P;
VAR i, s, t: INTEGER;
BEGIN

    s := 0; t := 1;
    FOR i := 1 TO 3 DO s := s + t; t := 5 END;
    WriteLn(s, " ", t)

END P;
BEGIN P
END M.
