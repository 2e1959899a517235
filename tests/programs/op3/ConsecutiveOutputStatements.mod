(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "10 11\r\n"
   expect: "10-000B\r\n"
   expect: "12\r\n"
   expect: "7:14\r\n"
   expect: "15\r\n"
   expect: "10\r\n"
   expect: "0 65535 100x"

   The same program with mapped RAM: in page 4, and in page 3 (DPP3 then
   points elsewhere and every SFR access comes with a page override), with
   the register banks moved.

   The statements in the main body and in a frame procedure only: a
   register procedure holds no arrays.

   Write, WriteLn and WriteLn alone one after the other: a frame procedure's
   parameters and locals, a register procedure's registers and the module
   variables are read from the write bank. F(10): a = 10, b = 11, then 12;
   S(7): y = 14, y + 1 = 15. Then the numbers with one and five digits and
   a digit 0 in the middle, and an empty string.
*)
MODULE M;
VAR g: INTEGER;
PROCEDURE F(a: INTEGER);
  VAR b: INTEGER;
BEGIN
  b := a + 1;
  Write(a, " ");
  Write(b);
  WriteLn;
  WriteLn(a, "-", b:h);
  b := b + 1;
  Write(b)
END F;
PROCEDURE* S(x: INTEGER);
  VAR y: INTEGER;
BEGIN
  y := x * 2;
  Write(x, ":");
  WriteLn(y);
  Write(y + 1)
END S;
BEGIN
  g := 10;
  F(g);
  WriteLn;
  S(7);
  WriteLn;
  Write(g);
  WriteLn;
  Write(0, " ", 65535, " ", 100, "", "x")
END M.
