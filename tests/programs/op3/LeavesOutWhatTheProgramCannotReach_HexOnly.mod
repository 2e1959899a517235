(* expect: "00FF"

   What -op3 leaves out: the serial subroutines the program does not call,
   and the vector table from 0040h on when nothing can enable an interrupt
   (no interrupt procedure, SFR, VERBATIM code). With an SFR the table stays.

   255 in four hex digits: 00FF.
*)
MODULE M;
VAR x: INTEGER;
BEGIN x := 255; Write(x:h) END M.
