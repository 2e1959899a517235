MODULE Format;
(* Number formatting with Write: the powers of 3 modulo 65536 in decimal
   and in hexadecimal. *)

VAR
  i, v: INTEGER;

BEGIN
  v := 1;
  FOR i := 1 TO 12 DO
    WriteLn(i, ": ", v, " = $", v:h);
    v := v * 3
  END
END Format.
