MODULE Sieve;
(* The sieve of Eratosthenes up to N: the number of primes and the largest. *)

CONST
  N = 500;

VAR
  prime: ARRAY N OF BOOLEAN;
  i, k, count, last: INTEGER;

BEGIN
  FOR i := 1 TO N DO prime[i] := TRUE END;
  prime[1] := FALSE;
  count := 0;
  last := 0;
  FOR i := 2 TO N DO
    IF prime[i] THEN
      count := count + 1;
      last := i;
      k := i + i;
      WHILE k <= N DO
        prime[k] := FALSE;
        k := k + i
      END
    END
  END;
  WriteLn(count, " primes, the largest ", last)
END Sieve.
