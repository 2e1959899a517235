MODULE FreqMeter;
(* A frequency meter: CAPCOM channel 3 captures timer 0 at each rising
   edge of the signal on P2.3 (CC3IO). Timer 0 counts at fCPU / 8, 0.4 us
   at 20 MHz, round from 0 to 0FFFFh; two captures one period apart differ
   by the period in counts (modulo 65536), so periods up to 26 ms, 38 Hz,
   can be measured. The frequency is 2500000 / counts Hz, a 32-bit number
   divided by a 16-bit one, which Div32 does bit by bit. FreqMeter.stim
   gives four bursts of two periods each; the meter measures the first
   period of each. *)

CONST
  Count = 4;

VAR
  a, b, counts, hz, us, n: INTEGER;

INSERT capcom.inc;

(* q := (hi * 65536 + lo) DIV d, for a quotient below 65536. *)
PROCEDURE Div32(hi, lo, d: INTEGER; VAR q: INTEGER);
  VAR rem, top, r, i: INTEGER;
BEGIN
  rem := 0; r := 0;
  FOR i := 1 TO 32 DO
    top := rem ANDB $8000;              (* the bit that the shift pushes out *)
    rem := rem * 2 + hi DIV 32768;
    hi := hi * 2 + lo DIV 32768;
    lo := lo * 2;
    r := r * 2;
    IF (top # 0) OR (rem >= d) THEN rem := rem - d; r := r + 1 END
  END;
  q := r
END Div32;

BEGIN
  WriteLn("FreqMeter");
  CapcomTimer(0, 0, 0);                 (* T0 at fCPU / 8 from 0 *)
  CaptureSet(3, 1, 0);                  (* CC3: rising edges, timer 0 *)
  FOR n := 1 TO Count DO
    CaptureWait(3, a);
    CaptureWait(3, b);
    counts := b - a;
    Div32(38, 9632, counts, hz);        (* 2500000 = 38 * 65536 + 9632 *)
    us := counts DIV 5 * 2 + counts MOD 5 * 2 DIV 5;   (* counts * 0.4 *)
    WriteLn(hz, " Hz, period ", us, " us")
  END
END FreqMeter.
