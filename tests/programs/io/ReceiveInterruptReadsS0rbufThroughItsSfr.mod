(* input: "ABC"
   expect: "198\r\n"

   The guide's pattern for the serial receive interrupt (section 9): the
   byte is read through the S0RBUF SFR. "A", "B" and "C" are 65 + 66 + 67.
*)
MODULE M;
SFR S0RBUF; S0RIC; Status = PSW;
VAR sum, count, psw, c: INTEGER;
PROCEDURE ISR [43];
BEGIN
  sum := sum + S0RBUF;
  count := count + 1
END ISR;
BEGIN
  sum := 0; count := 0;
  S0RIC := $0044;
  psw := Status; Status := psw ORB $0800;
  WHILE count < 3 DO Sleep END;
  psw := Status; Status := psw ANDB $F7FF;
  WriteLn(sum)
END M.
