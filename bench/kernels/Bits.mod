MODULE Bits;
(* A busy loop of SFR bit work: CAPREL (a register without port behaviour)
   takes the exclusive or of the loop count's low three bits, bit 2 of the
   result is counted, and port 2's low byte shows it. *)

SFR
  CAPREL; P2; DP2;

CONST
  Loops = 605;

VAR
  i, n: INTEGER;

BEGIN
  DP2 := $00FF;
  CAPREL := 0;
  n := 0;
  FOR i := 1 TO Loops DO
    CAPREL := CAPREL XORB (i ANDB 7);
    IF CAPREL ANDB 4 # 0 THEN n := n + 1 END;
    P2 := CAPREL ORB $0100
  END;
  WriteLn(CAPREL:h, " ", n)
END Bits.
