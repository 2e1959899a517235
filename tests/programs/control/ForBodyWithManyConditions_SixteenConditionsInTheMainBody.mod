(* expect: "12070\r\n"

   A FOR body with sixteen conditions: every comparison must give its
   registers back, or a longer loop body runs out of registers.

   = part: 1+2+3+4 = 10; > part: 0+10+20+30 = 60; < part: 400+300+200+100
   = 1000; # and >= part: 3000+2000+2000+4000 = 11000.
*)
MODULE M;
VAR i, s: INTEGER;
BEGIN

    s := 0
    FOR i := 1 TO 4 DO
      IF i = 1 THEN s := s + 1 END  IF i = 2 THEN s := s + 2 END
      IF i = 3 THEN s := s + 3 END  IF i = 4 THEN s := s + 4 END
      IF i > 1 THEN s := s + 10 END  IF i > 2 THEN s := s + 10 END
      IF i > 3 THEN s := s + 10 END  IF i > 4 THEN s := s + 10 END
      IF i < 2 THEN s := s + 100 END  IF i < 3 THEN s := s + 100 END
      IF i < 4 THEN s := s + 100 END  IF i < 5 THEN s := s + 100 END
      IF i # 2 THEN s := s + 1000 END  IF i # 3 THEN s := s + 1000 END
      IF i # 9 THEN s := s + 1000 END  IF i >= 4 THEN s := s + 1000 END
    END
    WriteLn(s)

END M.
