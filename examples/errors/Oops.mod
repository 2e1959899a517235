MODULE Oops;
(* Three mistakes, on purpose: compile it and read Oops.log. *)
VAR
  count: INTEGER;
BEGIN
  count = 0;
  WHILE count < 3 DO
    count := count + step
  END;
  IF count > 2 WriteLn("done") END
END Oops.
