(* expect: "15 94\r\n"

   A sieve: the inner loop steps k by the outer counter i (at most 50, so
   k stays below 100 and its test can move onto the element offset). The
   primes up to 50 are 15; the last, 47, leaves k = 94.
*)
MODULE M;
PROCEDURE P;
VAR p: ARRAY 50 OF INTEGER; i, k, n: INTEGER;
BEGIN

    FOR i := 1 TO 50 DO p[i] := 1 END;
    n := 0;
    FOR i := 2 TO 50 DO
      IF p[i] = 1 THEN n := n + 1; k := i + i; WHILE k <= 50 DO p[k] := 0; k := k + i END END
    END;
    WriteLn(n, " ", k)

END P;
BEGIN P
END M.
