(* expect: "5 5 15 15 15 4\r\n"

   A value changed on one path only: after the IF both paths meet, and x
   must be read again (5 5 15 15); i counts to 4.
*)
MODULE M;
VAR x, i: INTEGER;
BEGIN

    x := 5; i := 0;
    WHILE i < 4 DO
      IF i = 2 THEN x := x + 10 END;
      Write(x, " ");
      i := i + 1
    END;
    WriteLn(x, " ", i)

END M.
