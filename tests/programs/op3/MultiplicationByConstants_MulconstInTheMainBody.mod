(* expect: "3000 5000 6000 7000 11000 37000 30464 34464 58392\r\n"
   expect: "2 1 1500 6000\r\n"

   Multiplication by constants with few 1 bits, made of shifts and adds:
   1000 times 3, 5, 6, 7, 11, 37, 96, 100 and 255 (modulo 65536: 96000 is
   30464, 100000 is 34464, 255000 is 58392); a product tested for 0 at
   once (x * 24576 is a multiple of 65536 for x = 0 and 8 only); products
   divided afterwards (6000 MOD 7 = 1, 6000 DIV 4 = 1500); the constant on
   the left.
*)
MODULE M;
VAR x, y, n: INTEGER;
BEGIN

    y := 1000;
    WriteLn(y * 3, " ", y * 5, " ", y * 6, " ", y * 7, " ", y * 11, " ", y * 37, " ",
            y * 96, " ", y * 100, " ", y * 255);
    n := 0;
    FOR x := 0 TO 8 DO
      IF x * 24576 = 0 THEN n := n + 1 END
    END;
    WriteLn(n, " ", (y * 6) MOD 7, " ", y * 6 DIV 4, " ", 6 * y)

END M.
