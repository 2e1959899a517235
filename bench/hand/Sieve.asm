; Sieve by hand: the computation of bench/kernels/Sieve.mod as a careful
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

mainstart:
	mov	R1, #0E3E8h		; one past prime[500]
	mov	R2, #1
fill:
	mov	[-R1], R2		; prime[i] := TRUE, from the top down
	cmp	R1, #0E000h
	jmp	NE, fill
	mov	R2, #0
	mov	0E000h, R2		; prime[1] := FALSE
	mov	R4, #0			; count
	mov	R5, #0			; last
	mov	R6, #2			; i
	mov	R7, #0E002h		; address of prime[i]
outer:
	mov	R8, [R7+]		; prime[i] (sets Z); R7 moves to prime[i+1]
	jmp	Z, next
	add	R4, #1
	mov	R5, R6
	mov	R9, R6
	shl	R9, #2
	add	R9, #0DFFEh		; address of prime[2i]
	mov	R10, R6
	shl	R10, #1			; 2i elements further, in bytes
	cmp	R9, #0E3E6h		; beyond prime[500]?
	jmp	UGT, next
inner:
	mov	[R9], R2		; prime[k] := FALSE
	add	R9, R10
	cmp	R9, #0E3E6h
	jmp	ULE, inner
next:
	cmpi1	R6, #500
	jmp	ULT, outer
	mov	0E3ECh, R4		; count
	mov	0E3EEh, R5		; last
	push	PSW
	bclr	IEN
	add	CP, #32
	nop
	mov	R1, 0E3ECh
	call	writeval
	mov	R1, #String0
	call	writestr
	mov	R1, 0E3EEh
	call	writeval
	call	writeln
	sub	CP, #32
	pop	PSW

; Endlosschleife:
L00012:
	jmp	L00012
String0:
	DB	" primes, the largest ", 0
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
	mov	R2, #0E3FAh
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
