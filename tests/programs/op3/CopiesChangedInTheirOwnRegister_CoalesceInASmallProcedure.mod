(* expect: "15 17\r\n"

   A value copied into a scratch register, changed there and copied back is
   changed in its own register, unless the change reads the old value too
   (in a small procedure s and t live in registers): 5 * 2 + 5 = 15,
   (3 + 4) * 2 + 3 = 17.
*)
MODULE M;
PROCEDURE* P;
VAR s, t: INTEGER;
BEGIN

    s := 5; s := s * 2 + s;
    t := 3; t := (t + 4) * 2 + t;
    WriteLn(s, " ", t)

END P;
BEGIN P
END M.
