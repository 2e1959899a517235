(* expect: "\r\n"

   What -op3 leaves out: the serial subroutines the program does not call,
   and the vector table from 0040h on when nothing can enable an interrupt
   (no interrupt procedure, SFR, VERBATIM code). With an SFR the table stays.

   WriteLn alone sends CR LF.
*)
MODULE M;
BEGIN WriteLn END M.
