(* input: "GHIJ"
   expect: "73,74,0,71,72\r\n"

   "G", "H", "I", "J" are 71 to 74: a[2] := 71, a[3] := 72 (i = 3), then
   in Fr la[1] := 73, la[3] := 74 (k = 3), written first; a[1] stays 0.
*)
MODULE M;
VAR a: ARRAY 3 OF INTEGER; i, s: INTEGER;
PROCEDURE Fr;
VAR la: ARRAY 3 OF INTEGER; k: INTEGER;
BEGIN Read(la[1]) k := 3 Read(la[k]) s := la[1] Write(s, ",") s := la[3] Write(s, ",")
END Fr;
BEGIN
  a[1] := 0 a[2] := 0 a[3] := 0
  Read(a[2]) i := 3 Read(a[i]) Fr
  s := a[1] Write(s, ",") s := a[2] Write(s, ",") s := a[3] Write(s) WriteLn
END M.
