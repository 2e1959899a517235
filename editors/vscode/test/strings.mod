(* SYNTAX TEST "source.rukc" "comments and strings do not run into each other"
*)
MODULE S;
BEGIN
  WriteLn("(* not a comment"); Write("END")
(*        ^^^^^^^^^^^^^^^^^^ string.quoted.double.rukc
(*        ^^^^^^^^^^^^^^^^^^ - comment.block.rukc
(*                             ^^^^^ support.function.rukc
(*                                   ^^^^^ string.quoted.double.rukc
(*                                    ^^^ - keyword.control.rukc
  (* a "quote" in a comment *) Sleep
(*^^^^^^^^^^^^^^^^^^^^^^^^^^^^ comment.block.rukc
(*       ^^^^^ - string.quoted.double.rukc
(*                             ^^^^^ support.function.rukc
END S.
