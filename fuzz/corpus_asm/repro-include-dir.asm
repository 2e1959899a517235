	include	.
	nop
