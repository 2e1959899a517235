(* expect: "6 15\r\n"
   expect: "8 30\r\n"
   expect: "7 6\r\n"

   Stores a loop makes on every pass, of a value still in a register at the
   loop's end, wait until the loop is left; a store only some passes make
   does not. i ends at 6, s = 1 + ... + 5 = 15; j runs to 7 (8 after the
   FOR, 7 after the WHILE); k keeps t of the pass j = 3, 30, then the last
   even j, 6.
*)
MODULE M;
PROCEDURE* P;
VAR i, s, j, k, t: INTEGER;
BEGIN

    s := 0;
    FOR i := 1 TO 5 DO s := s + i END;
    WriteLn(i, " ", s);
    k := 0;
    FOR j := 1 TO 7 DO t := j * 10; IF j = 3 THEN k := t END END;
    WriteLn(j, " ", k);
    j := 0; k := 0;
    WHILE j < 7 DO j := j + 1; IF j MOD 2 = 0 THEN k := j END END;
    WriteLn(j, " ", k)

END P;
BEGIN P
END M.
