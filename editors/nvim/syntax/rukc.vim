" The Oberon dialect of rukc; VERBATIM blocks are C167 assembly.
if exists('b:current_syntax')
  finish
endif

syntax case match
syntax keyword rukcStatement IF THEN ELSIF ELSE END WHILE DO REPEAT UNTIL FOR TO BEGIN
" Language level 1 (rukc -lx1).
syntax keyword rukcStatement CASE RETURN
syntax keyword rukcDeclaration MODULE CONST TYPE VAR SFR ARRAY OF RECORD
syntax match rukcDeclaration "\<PROCEDURE\*\="
syntax keyword rukcOperatorWord DIV MOD OR ANDB ORB XORB IN
syntax keyword rukcType INTEGER BOOLEAN STRING CHAR SET
syntax keyword rukcBoolean TRUE FALSE
syntax keyword rukcStandard Read Write WriteLn Sleep
syntax keyword rukcStandard INC DEC ODD LSL ASR ROR ASSERT INCL EXCL ORD CHR
syntax match rukcInsert "\<INSERT\>[^;]*;"
syntax match rukcNumber "\<\d\+\>"
syntax match rukcNumber "\$\x\+"
syntax match rukcNumber "%[01]\+"
syntax match rukcNumber "\<\d\x*X\>"
syntax region rukcString start=+"+ end=+"+
syntax region rukcComment start="(\*" end="\*)" contains=rukcComment,rukcTodo
syntax keyword rukcTodo TODO FIXME XXX contained

" The assembly lines of a VERBATIM block.
syntax match rukcAsmComment ";.*$" contained
syntax match rukcAsmRegister "\c\<\(R1[0-5]\|R\d\|R[LH][0-7]\)\>" contained
syntax match rukcAsmNumber "\<\d\x*[hH]\>\|#\d\+\>" contained
syntax match rukcAsmLabel "^\s*\h\w*:" contained
syntax match rukcAsmMnemonic "^\s*\zs\a\w*\>" contained
syntax region rukcVerbatim matchgroup=rukcDeclaration start="\<VERBATIM\>" end="END_VERBATIM"
      \ contains=rukcAsmComment,rukcAsmRegister,rukcAsmNumber,rukcAsmLabel,rukcAsmMnemonic

highlight default link rukcStatement Statement
highlight default link rukcDeclaration Keyword
highlight default link rukcOperatorWord Operator
highlight default link rukcType Type
highlight default link rukcBoolean Boolean
highlight default link rukcStandard Function
highlight default link rukcInsert Include
highlight default link rukcNumber Number
highlight default link rukcString String
highlight default link rukcComment Comment
highlight default link rukcTodo Todo
highlight default link rukcAsmComment Comment
highlight default link rukcAsmRegister Identifier
highlight default link rukcAsmNumber Number
highlight default link rukcAsmLabel Label
highlight default link rukcAsmMnemonic Statement

let b:current_syntax = 'rukc'
