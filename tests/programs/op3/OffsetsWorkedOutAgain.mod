(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "10 20 50 60\r\n"

   An element offset worked out again from the index behind the loop's
   exit test, as insertion does (a module array, the procedure's counters
   in registers): 60, 50, .. 10 sorted into 10, 20, .. 60. Twice: the
   second run finds them in order and moves none.

   a = 60, 50, 40, 30, 20, 10 (70 - 10k) sorts into 10, 20, .. 60: a[1],
   a[2], a[5], a[6] = 10, 20, 50, 60.
*)
MODULE M;
VAR a: ARRAY 6 OF INTEGER; k: INTEGER;
PROCEDURE Sort(n: INTEGER);
  VAR i, j, t: INTEGER;
BEGIN
  FOR i := 2 TO n DO
    t := a[i]; j := i;
    WHILE (j > 1) & (a[j - 1] > t) DO a[j] := a[j - 1]; j := j - 1 END;
    a[j] := t
  END
END Sort;
BEGIN
  FOR k := 1 TO 6 DO a[k] := 70 - k * 10 END;
  Sort(6);
  Sort(6);
  WriteLn(a[1], " ", a[2], " ", a[5], " ", a[6])
END M.
