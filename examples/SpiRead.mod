MODULE SpiRead;
(* Reads an SPI flash memory over the SSC as master: its JEDEC ID
   (command 9Fh) and the first four bytes of its data (command 03h, read,
   with a 24-bit address). P2.0 is the chip's select line, active low.
   SpiRead.stim plays the memory in c167sim. *)
SFR SSCCON; SSCRIC; eSSCTB; eSSCRB; eSSCBR; DP3; P2; DP2;
VAR i, v: INTEGER;
INSERT serial.inc;

(* One byte out on MTSR and one in from MRST, at the same clock pulses. *)
PROCEDURE Transfer(out: INTEGER; VAR answer: INTEGER);
  VAR flags: INTEGER;
BEGIN
  eSSCTB := out;
  REPEAT flags := SSCRIC UNTIL flags ANDB $80 # 0;   (* SSCRIR: the byte is in *)
  SSCRIC := flags ANDB $FF7F;
  answer := eSSCRB
END Transfer;

BEGIN
  P2 := 1; DP2 := 1;                     (* select high: the memory is idle *)
  v := DP3; DP3 := v ORB $2200 ANDB $FEFF;  (* SCLK, MTSR outputs; MRST input *)
  eSSCBR := 9;                           (* 20 MHz / (2 x 10): 1 MHz *)
  SSCCON := $C037;                       (* on, master, MSB first, SSCPH 1, 8 bits *)
  P2 := 0;
  Transfer($9F, v);
  Write("ID");
  FOR i := 1 TO 3 DO Transfer(0, v); Write(" ", v:h) END;
  WriteLn;
  P2 := 1;
  P2 := 0;
  Transfer($03, v);
  FOR i := 1 TO 3 DO Transfer(0, v) END;  (* address 000000h *)
  Write("data ");
  FOR i := 1 TO 4 DO Transfer(0, v); WriteChar(v) END;
  WriteLn;
  P2 := 1
END SpiRead.
