; Crc by hand: the computation of bench/kernels/Crc.mod as a careful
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

; Crc16: R1 the start value, R2 the address of the result; bit by bit,
; polynomial 1021h, in the caller's registers.
Crc16:
	mov	R3, #0E000h		; buf[1]
byte:
	mov	R4, [R3+]
	shl	R4, #8
	xor	R1, R4
	mov	R5, #8
bit:
	shl	R1, #1			; C: the bit shifted out
	jmp	NC, noxor
	xor	R1, #1021h
noxor:
	sub	R5, #1
	jmp	NZ, bit
	cmp	R3, #0E012h		; past buf[9]
	jmp	NE, byte
	mov	[R2], R1
	ret
mainstart:
	mov	R1, #0E012h		; one past buf[9]
	mov	R2, #57			; "9"
fill:
	mov	[-R1], R2		; buf[i] := 48 + i, from the top down
	sub	R2, #1
	cmp	R2, #48
	jmp	NE, fill
	mov	R1, #0FFFFh
	mov	R2, #0E014h		; a
	call	Crc16
	mov	R1, #0
	mov	R2, #0E016h		; b
	call	Crc16
	push	PSW
	bclr	IEN
	add	CP, #32
	nop
	mov	R1, 0E014h
	call	writehex
	mov	R1, #String0
	call	writestr
	mov	R1, 0E016h
	call	writehex
	call	writeln
	sub	CP, #32
	pop	PSW

; Endlosschleife:
L00012:
	jmp	L00012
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
writehex:
	mov	R3, #4
writeh_1:
	rol	R1, #4
	mov	R4, R1
	and	R4, #15
	add	R4, #48
	cmp	R4, #57
	jmp	ULE, writeh_2
	add	R4, #7
writeh_2:
	mov	S0TBUF, R4
writeh_3:
	jnb	S0TIR, writeh_3
	bclr	S0TIR
	sub	R3, #1
	jmp	NZ, writeh_1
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
