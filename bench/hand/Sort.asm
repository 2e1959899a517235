; Sort by hand: the computation of bench/kernels/Sort.mod as a careful
; programmer writes it for the C167 (values kept in registers, pointers
; walked with [Rw+] and [-Rw], loops tested at the end, flags reused).
; The start-up code, the output statements and the serial routines are
; the ones rukc -op3 writes, so that bench/op3.py --hand compares the
; computation alone.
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

; InsertionSort: R1 = n; a[1] at 0E000h. Runs in the caller's registers.
InsertionSort:
	mov	R2, #0E002h		; address of a[i], i = 2
	mov	R3, R1
	shl	R3, #1
	add	R3, #0DFFEh		; address of a[n]
outer:
	mov	R4, [R2]		; t := a[i]
	mov	R5, R2			; address of a[j], j = i
inner:
	cmp	R5, #0E000h		; j > 1?
	jmp	ULE, place
	mov	R6, [R5+#-2]		; a[j - 1]
	cmp	R6, R4
	jmp	ULE, place
	mov	[R5], R6		; a[j] := a[j - 1]
	sub	R5, #2
	jmp	inner
place:
	mov	[R5], R4		; a[j] := t
	add	R2, #2
	cmp	R2, R3
	jmp	ULE, outer
	ret
mainstart:
	mov	R1, #0E000h		; address of a[i], i = 1
	mov	R2, #37			; i * 37
fill:
	mov	R4, R2
	and	R4, #63
	add	R4, #1
	mov	[R1], R4		; a[i] := i * 37 MOD 64 + 1
	add	R1, #2
	add	R2, #37
	cmp	R1, #0E080h
	jmp	NE, fill
	push	PSW
	bclr	IEN
	add	CP, #32
	nop
	mov	R1, 0E000h
	call	writeval
	mov	R1, #String0
	call	writestr
	mov	R1, 0E002h
	call	writeval
	mov	R1, #String1
	call	writestr
	mov	R1, 0E07Eh
	call	writeval
	call	writeln
	sub	CP, #32
	pop	PSW
	mov	R1, #64
	call	InsertionSort
	mov	R1, #0E000h		; address of a[i]
	mov	R2, #1			; i
	mov	R3, #0			; bad
check:
	mov	R4, [R1+]
	cmp	R4, R2
	jmp	EQ, ok
	add	R3, #1
ok:
	cmpi1	R2, #64
	jmp	ULT, check
	mov	0E082h, R3		; bad
	push	PSW
	bclr	IEN
	add	CP, #32
	nop
	mov	R1, 0E000h
	call	writeval
	mov	R1, #String2
	call	writestr
	mov	R1, 0E002h
	call	writeval
	mov	R1, #String3
	call	writestr
	mov	R1, 0E07Eh
	call	writeval
	mov	R1, #String4
	call	writestr
	mov	R1, 0E082h
	call	writeval
	call	writeln
	sub	CP, #32
	pop	PSW

; Endlosschleife:
L00020:
	jmp	L00020
String4:
	DB	" misplaced ", 0
String3:
	DB	" ", 0
String2:
	DB	" ", 0
String1:
	DB	" ", 0
String0:
	DB	" ", 0
writestr:
	movb	RL2, [R1+]
	jmp	Z, writestr_e
writestr_1:
	movbz	S0TBUF, RL2
writestr_2:
	jnb	S0TIR, writestr_2
	bclr	S0TIR
	movb	RL2, [R1+]
	jmp	NZ, writestr_1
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
	mov	R2, #0E08Eh
	mov	R3, R2
	mov	R4, #10
	mov	MDL, R1
writev_1:
	divu	R4
	mov	R5, MDH
	add	R5, #48
	mov	[-R2], R5
	mov	R5, MDL
	jmp	NZ, writev_1
writev_3:
	mov	R5, [R2+]
	mov	S0TBUF, R5
writev_4:
	jnb	S0TIR, writev_4
	bclr	S0TIR
	cmp	R2, R3
	jmp	NE, writev_3
	ret			; writeval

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
