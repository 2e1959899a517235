	include	fuzz.asm
	include	fuzz.asm
	include	fuzz.asm
	include	fuzz.asm
	include	fuzz.asm
	include	fuzz.asm
	nop
