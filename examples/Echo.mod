MODULE Echo;
(* Echoes what arrives on serial channel 0, one character per line, with
   its code in decimal and in hexadecimal, until a period arrives. *)

SFR
  S0TBUF; S0TIC;                 (* transmit buffer; S0TIR is bit 7 of S0TIC *)

CONST
  Period = 46;                   (* the character code of "." *)

VAR
  c, n: INTEGER;

PROCEDURE* Put(ch: INTEGER);     (* sends one character; ch lives in R15 *)
  VAR flags: INTEGER;            (* and flags in R14 *)
BEGIN
  S0TBUF := ch;
  REPEAT flags := S0TIC UNTIL flags ANDB $80 # 0;   (* wait until it has left *)
  S0TIC := flags ANDB $FF7F      (* and clear the flag again *)
END Put;

BEGIN
  WriteLn("Echo: type text, end with .");
  n := 0;
  Read(c);
  WHILE c # Period DO
    n := n + 1;
    Write(n, ": ");
    Put(c);
    WriteLn(" = ", c, " = $", c:h);
    Read(c)
  END;
  WriteLn(n, " characters")
END Echo.
