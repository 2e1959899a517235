(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "5 10 4 40\r\n"
   expect: "3 3 2 8\r\n"

   A frame procedure's loop variables and sums, stored into their slots on
   every pass: the stores no path reads go, the last one before the output
   and the loop's exit stays. P(4): a = 1, 4, 9, 16, s = 10, i = 5 after
   the FOR; the WHILE adds 30 and stops at 4. P(2): s = 3, i = 3; then 1 + 4.
*)
MODULE M;
PROCEDURE P(n: INTEGER);
  VAR i, s: INTEGER; a: ARRAY 4 OF INTEGER;
BEGIN
  s := 0;
  FOR i := 1 TO n DO a[i] := i * i; s := s + i END;
  Write(i, " ", s, " ");
  i := 0;
  WHILE i < n DO i := i + 1; s := s + a[i] END;
  WriteLn(i, " ", s)
END P;
BEGIN P(4); P(2) END M.
