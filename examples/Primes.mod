MODULE Primes;
(* The sieve of Eratosthenes: prints the primes up to Max and their count. *)

CONST
  Max = 100;

VAR
  composite: ARRAY Max OF BOOLEAN;   (* composite[k] for k = 1 .. Max *)
  i, count: INTEGER;

PROCEDURE Strike(p: INTEGER);        (* marks the multiples of p from p*p *)
  VAR k: INTEGER;
BEGIN
  k := p * p;
  WHILE k <= Max DO
    composite[k] := TRUE;
    k := k + p
  END
END Strike;

BEGIN
  FOR i := 1 TO Max DO composite[i] := FALSE END;
  WriteLn("Primes up to ", Max, ":");
  count := 0;
  FOR i := 2 TO Max DO
    IF ~composite[i] THEN
      Write(" ", i);
      count := count + 1;
      Strike(i)
    END
  END;
  WriteLn;
  WriteLn(count, " primes")
END Primes.
