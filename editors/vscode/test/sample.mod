(* SYNTAX TEST "source.rukc" "keywords, numbers, strings, comments, VERBATIM as C167 assembly"
*)
MODULE Blink;
(* <------ keyword.other.declaration.rukc
SFR P2; DP2;
(* <--- keyword.other.declaration.rukc
CONST Mask = $00FF; Bits = %1010; Count = 10;
(*           ^^^^^ constant.numeric.hex.rukc
(*                         ^^^^^ constant.numeric.binary.rukc
(*                                        ^^ constant.numeric.decimal.rukc
VAR i: INTEGER; ready: BOOLEAN;
(*     ^^^^^^^ support.type.rukc
(*                     ^^^^^^^ support.type.rukc
INSERT delay.inc;
(* <------ keyword.control.import.rukc
(*     ^^^^^^^^^ string.unquoted.filename.rukc
PROCEDURE* Toggle(n: INTEGER);
(* <---------- keyword.other.procedure.rukc
(*         ^^^^^^ entity.name.function.rukc
BEGIN P2 := P2 XORB n (* flip (* nested *) still a comment *)
(*             ^^^^ keyword.operator.word.rukc
(*                    ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^ comment.block.rukc
END Toggle;
(* <--- keyword.control.rukc
BEGIN
  FOR i := 1 TO Count DO
(*^^^ keyword.control.rukc
(*      ^^ keyword.operator.rukc
(*           ^^ keyword.control.rukc
    WriteLn("tick"); Toggle(0)
(*  ^^^^^^^ support.function.rukc
(*          ^^^^^^ string.quoted.double.rukc
  END;
  ready := TRUE;
(*         ^^^^ constant.language.rukc
  VERBATIM
(*^^^^^^^^ keyword.other.verbatim.rukc
	bset	P2.0	; a bit
(* <~---- keyword.mnemonic.c167asm
(* <~----------------- meta.embedded.block.c167asm
(*         ^^^^^^^ comment.line.semicolon.c167asm
	mov	R4, #0FFh
(*   ^^ variable.language.register.c167asm
(*        ^^^^ constant.numeric.hex.c167asm
loop:	nop
(* <---- entity.name.label.c167asm
  IF Count > 5 THEN WriteLn("no") END
(*^^ meta.embedded.block.c167asm - keyword.control.rukc
(*                  ^^^^^^^ - support.function.rukc
END_VERBATIM
(* <------------ keyword.other.verbatim.rukc
  IF i # Count THEN i := 0 END
(*^^ keyword.control.rukc
(*     ^ keyword.operator.rukc
(*                  ^ - keyword.operator.rukc
END Blink.
