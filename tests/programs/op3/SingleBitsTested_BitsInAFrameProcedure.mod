(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "8 90 8 0010 1 8 0030 2\r\n"

   Single bits tested with ANDB: i ANDB 4 is set for i = 4..7 and 12..15
   (n = 8); the even i sum to 0 + 2 + .. + 18 = 90; x = 4096 i has bit 15
   for i MOD 16 >= 8 (k = 8). A value doubled while its top bit is clear and
   doubled plus 1 when it is set (a copy of it is what the test reads): from
   1, after 15 passes c = 8000h, the 16th gives 1 (p = 1), four more 16.
   y := x ANDB 8 is also used behind the test (x = 12: y = 8). The same
   from 3 with the test the other way round: 3 * 2^14 = C000h before the
   15th pass gives 8001h, the 16th 3 (p = 2), four more 48 = 30h.
*)
MODULE M;
PROCEDURE P;
VAR i, n, m, k, x, c, p, y, z: INTEGER;
BEGIN

    n := 0; m := 0; k := 0;
    FOR i := 0 TO 19 DO
      IF i ANDB 4 # 0 THEN n := n + 1 END;
      IF i ANDB 1 = 0 THEN m := m + i END;
      x := i * 4096;
      IF x ANDB $8000 # 0 THEN k := k + 1 END
    END;
    c := 1; p := 0;
    FOR i := 1 TO 20 DO
      IF c ANDB $8000 # 0 THEN c := c * 2 + 1; p := p + 1 ELSE c := c * 2 END
    END;
    x := 12; z := 0; y := x ANDB 8;
    IF y # 0 THEN z := y END;
    Write(n, " ", m, " ", k, " ", c:h, " ", p, " ", z, " ");
    c := 3; p := 0;
    FOR i := 1 TO 20 DO
      IF c ANDB $8000 = 0 THEN c := c * 2 ELSE c := c * 2 + 1; p := p + 1 END
    END;
    WriteLn(c:h, " ", p)

END P;
BEGIN P
END M.
