(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "65 15 9\r\n"
   expect: "16\r\n"

   Elements and fields at constant base addresses, read and written, with
   index expressions: s = sum of (3i - i + 10 - i) = 15 + 50 = 65; a[5].y =
   15, b[1] = 9; b[2] := b[3] + b[1] = 7 + 9. The same in a frame procedure
   (its arrays lie in the frame).
*)
MODULE M;
TYPE R = RECORD x, y: INTEGER END;
VAR a: ARRAY 5 OF R; b: ARRAY 5 OF INTEGER; i, s: INTEGER;
BEGIN
  FOR i := 1 TO 5 DO a[i].x := i; a[i].y := i * 3; b[i] := 10 - i END;
  s := 0;
  FOR i := 1 TO 5 DO s := s + a[i].y - a[i].x + b[i] END;
  WriteLn(s, " ", a[5].y, " ", b[1]);
  i := 2; b[i] := b[i + 1] + b[i - 1]; WriteLn(b[2])
END M.
