	include	/dev/zero
	nop
