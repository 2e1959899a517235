(* options:
   options: -rs$40000 -re$4FFFE
   input: "Z"
   expect: "30 fr15 sm15:h000F 90 9 16end\r\n"

   The same program with the module variables and the software stack in
   mapped RAM (DPP0..DPP3 on pages 16 to 19) and with the default map: strings,
   register banks and SFRs must still be reached.

   a[i] = i * i: 1 + 4 + 9 + 16 = 30. Fr(5, s): la = 5, 10, r = 5 + 10 =
   15; Sm(15, p.y) writes 15 and 000F and sets p.y = 16; "Z" is 90; a[3] =
   9; p.y = 16.
*)
MODULE M;
TYPE Pt = RECORD x, y: INTEGER END;
VAR a: ARRAY 4 OF INTEGER; p: Pt; i, s, t: INTEGER;
PROCEDURE Fr(k: INTEGER; VAR r: INTEGER);
VAR la: ARRAY 2 OF INTEGER; m: INTEGER;
BEGIN la[1] := k la[2] := k * 2 m := la[2] r := la[1] + m Write("fr", r, " ") END Fr;
PROCEDURE* Sm(k: INTEGER; VAR r: INTEGER);
BEGIN r := k + 1 Write("sm", k, ":h", k:h, " ") END Sm;
BEGIN
  FOR i := 1 TO 4 DO a[i] := i * i END
  s := 0 FOR i := 1 TO 4 DO t := a[i] s := s + t END Write(s, " ")
  p.x := 5 Fr(p.x, s) Sm(s, p.y)
  Read(i) Write(i, " ")
  s := a[3] Write(s, " ", p.y) WriteLn("end")
END M.
