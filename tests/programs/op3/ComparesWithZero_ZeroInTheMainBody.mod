(* expect: "1604 9\r\n"

   Compares with 0 after the value was computed: ANDB, XORB and a
   difference tested for = and #, and a difference tested for > 0, which
   reads the carry of the compare, not that of the subtraction. Bit 2 of
   0 .. 9: 4 to 7 (4); even or 3: 6 (600); x XORB 5 = 0 at 5 (1000);
   x - 5 > 0 (unsigned) for every x but 5: 9.
*)
MODULE M;
VAR x, y, n, m: INTEGER;
BEGIN

    n := 0; m := 0;
    FOR x := 0 TO 9 DO
      IF x ANDB 4 # 0 THEN n := n + 1 END;
      IF (x ANDB 1 = 0) OR (x - 3 = 0) THEN n := n + 100 END;
      y := x XORB 5;
      IF y = 0 THEN n := n + 1000 END;
      IF x - 5 > 0 THEN m := m + 1 END
    END;
    WriteLn(n, " ", m)

END M.
