(* SYNTAX TEST "source.rukc" "the words of language level 1 (rukc -lx1)"
*)
MODULE M;
VAR c: CHAR; s: SET;
(*     ^^^^ support.type.rukc
(*              ^^^ support.type.rukc
PROCEDURE Up(x: CHAR): CHAR;
RETURN CHR(ORD(x) - 32)
(* <------ keyword.control.rukc
(*     ^^^ support.function.rukc
(*         ^^^ support.function.rukc
END Up;
BEGIN c := 41X; INC(s); ASSERT(3 IN s);
(*         ^^^ constant.character.rukc
(*              ^^^ support.function.rukc
(*                      ^^^^^^ support.function.rukc
(*                               ^^ keyword.operator.word.rukc
  CASE c OF "A": END
(*^^^^ keyword.control.rukc
END M.
