	cpu 80c167
	include reg166.inc
dpp3flag	BIT	PSW.6
	org	0200h		; start at the end of vector-table
RESET:
	diswdt			; watchdog off 
	or	BUSCON0, #13	; set waitstates
	bset	SYSCON.2	; enable XRAM
	bset	SYSCON.8	; ClockOut on P3.15
	einit			; end of reset
	mov	STKUN, #0FE00h
	mov	STKOV, #0FA00h
	mov	SP, #0FE00h
	mov	CP, #0F600h
	nop
	mov	R0, #0E7FEh	; FSP = top of softstack
	jmp	mainstart
; End Of Init

T0INT:
	add	CP, #32
	nop
	mov	R0, 0E000h
	add	R0, #1
	mov	0E000h, R0
	sub	CP, #32
	reti				; T0INT
Tick0Start:
	mov	R2, T01CON
	mov	[R0+#4], R2
	mov	R2, [R0+#4]
	and	R2, #65280
	mov	T01CON, R2
	mov	R2, [R0+#2]
	mov	T0, R2
	mov	R2, [R0+#2]
	mov	T0REL, R2
	mov	T0IC, #68
	mov	R2, [R0+#4]
	and	R2, #65280
	or	R2, #64
	mov	R3, [R0+#0]
	and	R3, #7
	or	R2, R3
	mov	T01CON, R2
	mov	R2, PSW
	mov	[R0+#4], R2
	mov	R2, [R0+#4]
	or	R2, #2048
	mov	PSW, R2
	sub	CP, #32
	ret				; Tick0Start
Tick0Stop:
	mov	R2, T01CON
	mov	[R0+#0], R2
	mov	R2, [R0+#0]
	and	R2, #65471
	mov	T01CON, R2
	mov	T0IC, #0
	sub	CP, #32
	ret				; Tick0Stop
mainstart:
	mov	R1, #0
	mov	0E000h, R1
	mov	R1, #0
	mov	0E002h, R1
	push	R0
	add	CP, #32
	nop
	pop	R0
	mov	R1, R0
	sub	R0, #6
	mov	R2, #00003h
	mov	[R0+#0], R2
	mov	R2, #0F3CBh
	mov	[R0+#2], R2
	call	Tick0Start
L00001:
	mov	R1, 0E002h
	cmp	R1, #5
	jmp	UGE, L00002
	idle
	mov	R1, 0E000h
	cmp	R1, 0E002h
	jmp	EQ, L00003
	mov	R1, 0E000h
	mov	0E002h, R1
	push	PSW
	bclr	IEN
	add	CP, #32
	nop
	mov	R1, #String0
	call	writestr
	mov	R1, 0E002h
	call	writeval
	call	writeln
	sub	CP, #32
	pop	PSW
L00003:
L00004:
	jmp	L00001
L00002:
	push	R0
	add	CP, #32
	nop
	pop	R0
	mov	R1, R0
	sub	R0, #2
	call	Tick0Stop
	push	PSW
	bclr	IEN
	add	CP, #32
	nop
	mov	R1, #String1
	call	writestr
	mov	R1, 0E002h
	call	writeval
	mov	R1, #String2
	call	writestr
	call	writeln
	sub	CP, #32
	pop	PSW

; Endlosschleife:
L00005:
	jmp	L00005
String2:
	DB	" ticks", 0, 0
String1:
	DB	"done after ", 0
String0:
	DB	"tick ", 0
writestr:
	movb	RL2, [R1+]
	jmp	Z, writestr_e
	movbz	S0TBUF, RL2
writestr_1:
	jnb	S0TIR, writestr_1
	bclr	S0TIR
	jmp	writestr
writestr_e:
	ret			; writestr
writeln:
	mov	S0TBUF, #13
writeln_1:
	jnb	S0TIR, writeln_1
	bclr	S0TIR
	mov	S0TBUF, #10
writeln_2:
	jnb	S0TIR, writeln_2
	bclr	S0TIR
	ret			; writeln
writeval:
	mov	R2, #0E004h
	add	R2, #10
	mov	R3, R2
	mov	MDL, R1
writev_1:
	mov	R4, #10
	divu	R4
	jmp	Z, writev_2
	mov	R5, MDH
	add	R5, #48
	mov	[-R2], R5
	jmp	writev_1
writev_2:
	mov	R5, MDH
	add	R5, #48
	mov	[-R2], R5
writev_3:
	mov	R5, [R2+]
	mov	S0TBUF, R5
writev_4:
	jnb	S0TIR, writev_4
	bclr	S0TIR
	cmp	R2, R3
	jmp	EQ, writev_e
	jmp	writev_3
writev_e:
	ret			; writeval
writehex:
	mov	R2, #0E004h
	add	R2, #8
	mov	R3, #4
writeh_1:
	mov	R4, R1
	and	R4, #15
	add	R4, #48
	cmp	R4, #57
	jmp	ULE, writeh_2
	add	R4, #7
writeh_2:
	mov	[-R2], R4
	shr	R1, #4
	sub	R3, #1
	jmp	NZ, writeh_1
	mov	R3, #4
writeh_3:
	mov	R4, [R2+]
	mov	S0TBUF, R4
writeh_4:
	jnb	S0TIR, writeh_4
	bclr	S0TIR
	sub	R3, #1
	jmp	NZ, writeh_3
	ret			; writehex

; Vektoren:
	org	0000h
	jmp	RESET		; Reset
	org	0008h
	bclr	NMI
	reti
	org	0010h
	bclr	STKOF
	reti
	org	0018h
	bclr	STKUF
	reti
	org	0028h
	and	TFR, #0FF70h
	reti
	org	0040h
	reti		; CC0INT
	nop
	reti		; CC1INT
	nop
	reti		; CC2INT
	nop
	reti		; CC3INT
	nop
	reti		; CC4INT
	nop
	reti		; CC5INT
	nop
	reti		; CC6INT
	nop
	reti		; CC7INT
	nop
	reti		; CC8INT
	nop
	reti		; CC9INT
	nop
	reti		; CC10INT
	nop
	reti		; CC11INT
	nop
	reti		; CC12INT
	nop
	reti		; CC13INT
	nop
	reti		; CC14INT
	nop
	reti		; CC15INT
	nop
	jmp	T0INT
	org	00084h
	reti		; T1INT
	nop
	reti		; T2INT
	nop
	reti		; T3INT
	nop
	reti		; T4INT
	nop
	reti		; T5INT
	nop
	reti		; T6INT
	nop
	reti		; CRINT
	nop
	reti		; ADCINT
	nop
	reti		; ADEINT
	nop
	reti		; S0TINT
	nop
	reti		; S0RINT
	nop
	reti		; S0EINT
	nop
	reti		; SCTINT
	nop
	reti		; SCRINT
	nop
	reti		; SCEINT
	nop
	reti		; CC16INT
	nop
	reti		; CC17INT
	nop
	reti		; CC18INT
	nop
	reti		; CC19INT
	nop
	reti		; CC20INT
	nop
	reti		; CC21INT
	nop
	reti		; CC22INT
	nop
	reti		; CC23INT
	nop
	reti		; CC24INT
	nop
	reti		; CC25INT
	nop
	reti		; CC26INT
	nop
	reti		; CC27INT
	nop
	reti		; CC28INT
	nop
	reti		; T7INT
	nop
	reti		; T8INT
	nop
	reti		; PWMINT
	nop
	reti		; XP0INT
	nop
	reti		; XP1INT
	nop
	reti		; XP2INT
	nop
	reti		; XP3INT
	nop
	reti		; CC29INT
	nop
	reti		; CC30INT
	nop
	reti		; CC31INT
	nop
	reti		; S0TBINT
	nop
