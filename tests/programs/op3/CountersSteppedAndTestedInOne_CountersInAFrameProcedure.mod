(* expect: "5 65535 0 3 15 1 6 0 15 3 11 10 55\r\n"

   Counters stepped and tested in one cmpi/cmpd, at the edges of their
   range: i from 65530 to 65534 (5 passes, then 65535); k from 65533 until
   it wraps to 0 (3 passes); k = 7, 5, 3 while k >= 2 (s = 15, k = 1);
   k = 3, 2, 1 while k > 0 (s = 6, k = 0); i from 0 to 2 (s = 15, i = 3);
   i from 1 to 10, the last i above 3 kept (10), s = 55, i = 11.
*)
MODULE M;
PROCEDURE P;
VAR i, k, n, s: INTEGER;
BEGIN

    n := 0;
    FOR i := 65530 TO 65534 DO n := n + 1 END;
    Write(n, " ", i, " ");
    k := 65533; n := 0;
    WHILE k # 0 DO k := k + 1; n := n + 1 END;
    Write(k, " ", n, " ");
    k := 7; s := 0;
    WHILE k >= 2 DO s := s + k; k := k - 2 END;
    Write(s, " ", k, " ");
    k := 3; s := 0;
    WHILE k > 0 DO s := s + k; k := k - 1 END;
    Write(s, " ", k, " ");
    s := 0;
    FOR i := 0 TO 2 DO s := s + 5 END;
    Write(s, " ", i, " ");
    s := 0; k := 0;
    FOR i := 1 TO 10 DO IF i > 3 THEN k := i END; s := s + i END;
    WriteLn(i, " ", k, " ", s)

END P;
BEGIN P
END M.
