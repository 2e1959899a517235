MODULE Echo;
(* Echoes what arrives on serial channel 0, one character per line, with
   its code in decimal and in hexadecimal, until a period arrives. The
   channel runs at 9600 baud (serial.inc). *)

CONST
  Period = 46;                   (* the character code of "." *)

VAR
  c, n: INTEGER;

INSERT serial.inc;

BEGIN
  SerialInit(9600);
  WriteLn("Echo: type text, end with .");
  n := 0;
  Read(c);
  WHILE c # Period DO
    n := n + 1;
    Write(n, ": ");
    WriteChar(c);                (* the character itself *)
    WriteLn(" = ", c, " = $", c:h);
    Read(c)
  END;
  WriteLn(n, " characters")
END Echo.
