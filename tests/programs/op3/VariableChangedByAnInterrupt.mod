(* options:
   options: -rs$40000 -re$4FFFE
   options: -rs$C000 -re$C7FE -cp$FA00 -ss512
   expect: "4\r\n"

   A module variable that the timer interrupt changes while the main body
   waits for it in a loop without Sleep: no register may stand in for it.
   Three waits, so k ends at 4.
*)
MODULE M;
SFR T0; T0REL; T01CON; T0IC; PSW;
VAR flag, seen, psw, k: INTEGER;
PROCEDURE ISR [32];
BEGIN flag := flag + 1 END ISR;
BEGIN
  flag := 0; seen := 0;
  T01CON := 0; T0 := $FF00; T0REL := $FF00; T0IC := $0044; T01CON := $0040;
  psw := PSW; PSW := psw ORB $0800;
  FOR k := 1 TO 3 DO
    seen := flag;
    WHILE flag = seen DO END
  END;
  T01CON := 0; T0IC := 0;
  WriteLn(k)
END M.
