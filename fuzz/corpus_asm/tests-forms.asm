	org	0200h
	add r4, r15
	addb rh2, [r1+]
	sub r0, #7
	cmp r2, #1234h
	or 0FA02h, r3
	xorb rl3, 0E001h
	movb psw, #12h
	mov r12, #10
	mov [-r0], r15
	mov r5, [r14+#-4]
	movb [r2+#3], rh7
	mov [r3+], [r4]
	movbz r9, rh2
	mul r3, r10
	shr r1, #15
	divu r7
	cmpd1 r4, #0
	bset S0TIC.7
	bmov PSW.3, r2.15
	jmpa ult, 4000h
	scxt CP, #0FA00h
	extp #3FFh, #4
	atomic #3
	extr #1\nmov 0F1C4h, #1
	calls 2, 3456h
	calli nz, [r9]
	pcall r3, 0300h
	trap #2Bh
	extsr r6, #3
	bfldh T3CON, #0F0h, #50h
	srvwdt
	reti
	mov r1, r2
	mov r3, #15
	mov r3, #16
	mov r3, #-1
	mov PSW, #0
	mov r4, [r5]
	mov r4, [r5+]
	mov r1, [r3+#0]
	mov r1, [r2+#1234h]
	mov [r5], r4
	mov [r3+#0], r1
	mov [r1+#2], r2
	mov [r1], [r2]
	mov [r1], [r2+]
	mov [r15], 0E000h
	mov 0E000h, [r15]
	mov r1, 0E000h
	mov 0E000h, r1
	mov r3, PSW
	mov PSW, r3
	mov DPP0, 0E000h
	mov 0E002h, S0RBUF
	mov CP, SP
	mov 0FE12h, #2
	movb rl1, rh2
	movb rh7, #15
	movb rl0, #0FFh
	movb rl0, #-1
	movb rl1, [r2]
	movb rh1, [r2+]
	movb rl2, [r3+#5]
	movb [r2], rh0
	movb [-r2], rl1
	movb [r1], [r2]
	movb [r1+], [r2]
	movb [r1], [r2+]
	movb [r3], 0E001h
	movb 0E001h, [r3]
	movb rl3, 0E001h
	movb 0E001h, rl3
	movbs r0, rl7
	movbz r1, 0E001h
	movbs r1, 0E001h
	movbz 0E000h, rl1
	movbs 0E000h, rh1
	movbz S0TBUF, rl2
	addc r1, [r3]
	subc r1, #8
	and r1, 0E000h
	andb 0E000h, rl1
	orb rl1, #3
	xor PSW, #1
	subb rl0, rl1
	addcb rl0, #255
	subcb rh0, [r0]
	cmpb rl1, [r3+]
	and r1, [r2]
	sub CP, #32
	add r3, DPP0
	add DPP0, r3
	cmp r1, 0E000h
	add r1, #-2
	xorb rh7, #7
	or r1, r2
	shl r1, r2
	shl r1, #1
	rol r0, r15
	rol r0, #0
	ror r2, r3
	ror r2, #3
	shr r7, r8
	ashr r5, r6
	ashr r5, #4
	mulu r15, r0
	div r2
	neg r3
	negb rh3
	cpl r15
	cplb rl0
	cmpi1 r1, #15
	cmpi2 r0, #1
	cmpd2 r15, #7
	cmpi2 r2, #16
	cmpd1 r5, #-1
	cmpi1 r1, 0E000h
	cmpd2 r3, 0E000h
	push r1
	push CP
	pop PSW
	scxt r1, #5
	scxt r1, 0E000h
	scxt CP, 0E000h
	bclr IEN
	bset r3.0
	bclr 0FD10h.15
	bset 0FDFEh.1
	bclr SYSCON.2
	jb S0RIR, 0200h
	jnbs r15.15, 0204h
	ret
	nop
	idle
	pwrdn
	diswdt
	einit
	srst
	extp r5, #1
	exts #1, #2
	exts r1, #1
	extpr #3, #1
	extpr r2, #2
	extr #4
	atomic #1
	bfldl P2, #0Fh, #05h
	bfldl r1, #3, #1
	bfldh 0FD02h, #1, #2
	band C, r2.0
	bor PSW.0, 0FD00h.15
	bxor r1.1, r2.2
	bcmp r1.1, r2.2
	bmovn P2.3, r0.4
	prior r1, r2
	divl r3
	divlu r15
	rets
	retp r5
	retp PSW
	trap #0
	trap #127
	exts #0FFh, #4
	extsr #5, #1
	extpr r1, #4
	extpr #3FFh, #2
	mov r1, #'A'
	mov r1, #'3'-'0'
	movb rl0, #'z'
	jmp 0200h
	jmp 0300h
	jmp 0302h
	jmp 0102h
	jmp 0100h
	jmp z, 0204h
	jmp cc_NET, 0204h
	jmp ne, 0302h
	call 0300h
	call 0302h
	call nz, 0204h
	calla nz, 0300h
	jmp 10000h
	call 123456h
	jmpr cc_NET, 0204h
	jmpi cc_UC, [r1]
	jmpi [r15]
	jmp z, [r2]
	call [r3]
	calli ult, [r3]
	jmps 1, 0200h
	jmps 123456h
	calls 0FFh, 0FFFEh
	jmp $
	jmp $+4
	extp #3, #1\nmov r1, MDL
	extp #3, #1\nmovbz S0TBUF, rl2
	extp #3, #1\nmov r1, 0E000h\nmov r2, 0E000h
	extp #4, #1\nmov r1, 10002h
	exts #1, #1\nmov r1, 12344h
	extr #1\nmov ODP2, r5
	mov ODP2, r5
	extpr #3, #1\nmov ODP2, r5
	extr #2\nbset ODP2.1\npush ODP2
	extr #1\nnop\nmov r1, ODP2
	assume DPP1:10h\nmov r1, 40002h
	extp #PAG X, #1\nmov r1, X\norg 12344h\nX: DW 0
	exts #SEG X, #1\nmov r1, X\norg 12344h\nX: DW 0
