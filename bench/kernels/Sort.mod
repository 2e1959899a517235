MODULE Sort;
(* Insertion sort of a permutation of 1 .. N in a frame procedure; then a
   check that every element stands in its place. *)

CONST
  N = 64;

VAR
  a: ARRAY N OF INTEGER;
  i, bad: INTEGER;

PROCEDURE InsertionSort(n: INTEGER);
  VAR i, j, t: INTEGER;
BEGIN
  FOR i := 2 TO n DO
    t := a[i];
    j := i;
    WHILE (j > 1) & (a[j - 1] > t) DO
      a[j] := a[j - 1];
      j := j - 1
    END;
    a[j] := t
  END
END InsertionSort;

BEGIN
  FOR i := 1 TO N DO a[i] := i * 37 MOD N + 1 END;
  WriteLn(a[1], " ", a[2], " ", a[N]);
  InsertionSort(N);
  bad := 0;
  FOR i := 1 TO N DO
    IF a[i] # i THEN bad := bad + 1 END
  END;
  WriteLn(a[1], " ", a[2], " ", a[N], " misplaced ", bad)
END Sort.
