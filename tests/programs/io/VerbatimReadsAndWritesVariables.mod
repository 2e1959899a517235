(* expect: "12 18 15 20 7 14 \r\n"

   VERBATIM lines read and write a module variable (at its address), a frame
   variable (through R0) and a small procedure's register variable; the
   compiled code then goes on with the values they left.

   x and y are the first module variables, at 0E000h and 0E002h: y := x +
   x = 12, then y + x = 18. In Fr, l is at [R0+#0] and m at [R0+#2]: m :=
   5 + 10 = 15, then 15 + 5 = 20. In Sm, u is R15: 3 + 4 = 7, then 14.
*)
MODULE M;
VAR x, y: INTEGER;
PROCEDURE Fr; VAR l, m: INTEGER;
BEGIN
  l := 5
  VERBATIM
	mov	R12, [R0+#0]
	add	R12, #10
	mov	[R0+#2], R12
  END_VERBATIM
  Write(m, " ") m := m + l Write(m, " ")
END Fr;
PROCEDURE* Sm; VAR u: INTEGER;
BEGIN
  u := 3
  VERBATIM
	add	R15, #4
  END_VERBATIM
  Write(u, " ") u := u * 2 Write(u, " ")
END Sm;
BEGIN
  x := 6
  VERBATIM
	mov	R5, 0E000h
	add	R5, R5
	mov	0E002h, R5
  END_VERBATIM
  Write(y, " ") y := y + x Write(y, " ")
  Fr Sm WriteLn
END M.
