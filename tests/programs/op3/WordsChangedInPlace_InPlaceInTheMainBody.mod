(* expect: "5 16 61 12\r\n"

   An SFR and variables changed in place (xor CAPREL, Rn; add and sub of a
   word). CAPREL: 5 XOR 1, 2, 3 = 4, 6, 5; g = 10, 13, 16; h = 90, 77, 61;
   k = 8 OR 12 OR 0 = 12.
*)
MODULE M;
SFR CAPREL;
VAR i, g, h, k: INTEGER;
BEGIN

    CAPREL := 5; g := 7; h := 100; k := 0;
    FOR i := 1 TO 3 DO
      CAPREL := CAPREL XORB i;
      g := g + 3;
      h := h - g;
      k := k ORB (g ANDB 12)
    END;
    WriteLn(CAPREL, " ", g, " ", h, " ", k)

END M.
