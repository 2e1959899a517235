(* expect: "0\r\n"

   An interrupt procedure switches to a register bank of its own, where R0
   is a register like the others (the pointer to an element here): an
   access through [R0+#d] is no frame slot that a loop could keep in a
   register (found by the differential tester). The write of T2IC requests
   the interrupt at once: g10 := (g8[1][1] + g7.b) + g8[1][1] MOD g6[1].v[2]
   = 0 + 0 MOD 1 = 0; then g10 + g8[g6[2].a][1] = 0.
*)
MODULE M;
SFR T2IC; Status2 = PSW;
TYPE Row = ARRAY 1 OF INTEGER; Rec = RECORD a, b: INTEGER; v: ARRAY 2 OF INTEGER END;
VAR g6: ARRAY 2 OF Rec; g7: Rec; g8: ARRAY 1 OF Row; g10, g14: INTEGER;
PROCEDURE ISR [34];
  VAR t15: INTEGER;
BEGIN
  FOR t15 := 1 TO 1 DO
    g10 := (g8[t15][t15] + g7.b) + ((g8[1][g7.v[1]] MOD g6[t15].v[2]))
  END
END ISR;
BEGIN
  g6[1].v[2] := 1; g6[2].a := 1; g7.b := 0; g7.v[1] := 1;
  FOR g14 := 1 TO 1 DO g8[g14][1] := 0 END;
  Status2 := $0800;
  T2IC := 208;
  WriteLn(g10 + g8[g6[(1) + 1].a][1])
END M.
