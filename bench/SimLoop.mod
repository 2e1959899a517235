MODULE SimLoop;
(* The simulator's speed benchmark: nested FOR loops that add and compare,
   about 100 million instructions. *)

VAR
  i, j, k, sum: INTEGER;

BEGIN
  sum := 0;
  FOR i := 1 TO 100 DO
    FOR j := 1 TO 100 DO
      FOR k := 1 TO 1000 DO
        sum := sum + k
      END
    END
  END;
  WriteLn(sum)
END SimLoop.
