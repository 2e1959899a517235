MODULE Crc;
(* CRC-16 with the polynomial $1021, bit by bit, over the nine bytes
   "123456789", from the start values $FFFF and 0. *)

CONST
  Len = 9;

VAR
  buf: ARRAY Len OF INTEGER;
  i, a, b: INTEGER;

PROCEDURE Crc16(init: INTEGER; VAR crc: INTEGER);
  VAR i, bit, c: INTEGER;
BEGIN
  c := init;
  FOR i := 1 TO Len DO
    c := c XORB (buf[i] * 256);
    FOR bit := 1 TO 8 DO
      IF c ANDB $8000 # 0 THEN
        c := (c * 2) XORB $1021
      ELSE
        c := c * 2
      END
    END
  END;
  crc := c
END Crc16;

BEGIN
  FOR i := 1 TO Len DO buf[i] := 48 + i END;   (* "1" .. "9" *)
  Crc16($FFFF, a);
  Crc16(0, b);
  WriteLn(a:h, " ", b:h)
END Crc.
