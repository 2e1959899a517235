(* expect: "12 3\r\n"

   NOT of a BOOLEAN tested at once, alone and as the left operand of &:
   b[3] and b[6] are TRUE; n = 1 + 2 + 4 + 5 = 12; m counts 2, 4 and 5.
*)
MODULE M;
PROCEDURE P;
VAR b: ARRAY 6 OF BOOLEAN; i, n, m: INTEGER;
BEGIN

    FOR i := 1 TO 6 DO IF i MOD 3 = 0 THEN b[i] := TRUE ELSE b[i] := FALSE END END;
    n := 0; m := 0;
    FOR i := 1 TO 6 DO
      IF ~b[i] THEN n := n + i END;
      IF ~b[i] & (i # 1) THEN m := m + 1 END
    END;
    WriteLn(n, " ", m)

END P;
BEGIN P
END M.
