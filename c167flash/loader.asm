; c167flash's loader: the 32-byte first stage that the chip's bootstrap
; loader takes to 0FA40h, and the second stage it loads to 0F600h, which
; takes the host's commands on ASC0 (left running by the bootstrap loader).
;
; Commands (one byte; addresses 24-bit, words and sums 16-bit, all low byte
; first) and what the second stage answers:
;   'A'                  flash autoselect: maker, device, 'K'
;   'M'                  the board's RAM at 0 instead of the flash (CS1)
;   'E' addr             sector erase; 'C' chip erase: 'K', or 'T' (failed)
;   'B' addr words       blank check: 'K' all erased, else 'N'
;   'P' addr n data sum  program n words (1..128) into the flash; 'W' writes
;                        them to RAM: '?' the sum of the n*2 data bytes does
;                        not match (nothing written), 'F' a word did not
;                        take (read back), 'K' written and read back
;   'V' addr words       sum of the bytes, 'K'
;   'T'                  time so far (T3 at fCPU/1024, overflows), S0BG, 'K'
;   'G'                  'K', then the program starts at 0 as after reset
;   'Q'                  'K', then the loader stops
; Anything else is answered '?'. The time leaves out the waits for the
; host's next command: T3 stands still while the loader waits for one.
;
; The flash (AMD command set, 16-bit bus) sees its word 555h at CPU
; address 0AAAh and 2AAh at 0554h.
	cpu	80c167
	include	reg166.inc

Buf	EQU	0F900h		; one block of 128 words
Words	EQU	128

	org	0FA40h
; First stage: the bytes of the second stage, then a jump to it. CP and SP
; are as after reset: the registers at 0FC00h, the stack below them.
Stage1:
	mov	R0, #Stage2
S1Next:	jnb	S0RIR, S1Next
	bclr	S0RIR
	movb	[R0], S0RBUF
	add	R0, #1
	cmp	R0, #Stage2End
	jmpr	cc_NE, S1Next
	jmps	0, Stage2

	org	0F600h
Stage2:
	mov	T3, #0
	mov	T3CON, #0007h	; fCPU/1024, stopped until the first command
	mov	R13, #0
	movb	RL4, #'R'
	call	Put
Main:	call	GetCmd
	cmpb	RL4, #'P'
	jmpa	cc_EQ, Block
	cmpb	RL4, #'W'
	jmpa	cc_EQ, Block
	cmpb	RL4, #'V'
	jmpa	cc_EQ, Sum
	cmpb	RL4, #'A'
	jmpa	cc_EQ, Ident
	cmpb	RL4, #'E'
	jmpa	cc_EQ, Sector
	cmpb	RL4, #'C'
	jmpa	cc_EQ, Chip
	cmpb	RL4, #'B'
	jmpa	cc_EQ, Blank
	cmpb	RL4, #'M'
	jmpa	cc_EQ, MapRam
	cmpb	RL4, #'T'
	jmpa	cc_EQ, Time
	cmpb	RL4, #'G'
	jmpa	cc_EQ, Go
	cmpb	RL4, #'Q'
	jmpa	cc_EQ, Quit
Nak:	movb	RL4, #'?'
Reply:	call	Put
	jmpr	cc_UC, Main
Ack:	movb	RL4, #'K'
	jmpr	cc_UC, Reply

; The next command byte into RL4; the wait for it is the host's time.
GetCmd:	bclr	T3CON.6
GetCmdW:
	jnb	S0RIR, GetCmdW
	bset	T3CON.6
; The next byte into RL4, and the T3 overflows counted in R13.
Get:	jnb	S0RIR, Get
	bclr	S0RIR
	movb	RL4, S0RBUF
Tick:	jnb	T3IR, TickE
	bclr	T3IR
	add	R13, #1
TickE:	ret

; Sends RL4 and waits until it has left.
Put:	bclr	S0TIR
	movb	S0TBUF, RL4
PutW:	jnb	S0TIR, PutW
	bclr	S0TIR
	jmpr	cc_UC, Tick

; Sends R2, low byte first.
PutWord:
	movb	RL4, RL2
	call	Put
	movb	RL4, RH2
	jmpr	cc_UC, Put

; An address into R9:R8 (segment, offset).
GetAddr:
	call	GetCount
	mov	R8, R10
	call	Get
	movbz	R9, RL4
	ret

; A word into R10.
GetCount:
	call	Get
	movbz	R10, RL4
	call	Get
	movbz	R5, RL4
	shl	R5, #8
	or	R10, R5
	ret

; The flash's unlock cycles, then the command in R3.
Command:
	mov	R2, #0AAh
	mov	0AAAh, R2
	mov	R2, #55h
	mov	0554h, R2
	mov	0AAAh, R3
	ret

; Back to reading the array.
ReadArray:
	mov	R2, #0F0h
	mov	0000h, R2
	ret

Ident:	mov	R3, #90h
	call	Command
	mov	R6, 0000h
	mov	R7, 0002h
	call	ReadArray
	mov	R2, R6
	call	PutWord
	mov	R2, R7
	call	PutWord
	jmpa	cc_UC, Ack

; Programs R2 into the flash at R9:R8 and waits for it (data polling);
; R1 = 0: done, else the flash reported a failure.
Prog:	mov	R5, R2
	mov	R3, #0A0h
	call	Command
	mov	R2, R5
	exts	R9, #1
	mov	[R8], R2
ProgP:	exts	R9, #1
	mov	R4, [R8]
	mov	R1, R4
	xor	R1, R2
	jnb	R1.7, ProgOk	; DQ7 shows the data's bit 7: done
	jnb	R4.5, ProgP	; DQ5: the flash's time limit passed
	exts	R9, #1
	mov	R1, [R8]
	xor	R1, R2
	jnb	R1.7, ProgOk
	call	ReadArray
	mov	R1, #1
	ret
ProgOk:	mov	R1, #0
	ret

Block:	movbz	R12, RL4
	call	GetAddr
	call	Get
	movbz	R10, RL4
	mov	R7, R10
	shl	R7, #1
	mov	R0, #Buf
	mov	R11, #0
BlkGet:	call	Get
	movb	[R0], RL4
	add	R0, #1
	movbz	R5, RL4
	add	R11, R5
	sub	R7, #1
	jmpr	cc_NZ, BlkGet
	call	GetCount	; the host's sum
	mov	R6, R10
	mov	R10, R0		; the words received
	sub	R10, #Buf
	shr	R10, #1
	cmp	R6, R11
	jmpa	cc_NE, Nak
	mov	R7, R8		; the block's start for the read-back
	mov	R6, R10
	mov	R0, #Buf
BlkPut:	mov	R2, [R0+]
	cmp	R12, #'W'
	jmpr	cc_EQ, BlkRam
	call	Prog
	cmp	R1, #0
	jmpr	cc_NE, BlkBad
	jmpr	cc_UC, BlkNext
BlkRam:	exts	R9, #1
	mov	[R8], R2
BlkNext:
	add	R8, #2
	sub	R6, #1
	jmpr	cc_NZ, BlkPut
	mov	R8, R7
	mov	R0, #Buf
BlkChk:	mov	R2, [R0+]
	exts	R9, #1
	mov	R3, [R8]
	cmp	R2, R3
	jmpr	cc_NE, BlkBad
	add	R8, #2
	sub	R10, #1
	jmpr	cc_NZ, BlkChk
	jmpa	cc_UC, Ack
BlkBad:	movb	RL4, #'F'
	jmpa	cc_UC, Reply

; The sum of the bytes of R10 words from R9:R8 into R11.
Add:	mov	R11, #0
AddW:	exts	R9, #1
	mov	R4, [R8]
	movbz	R5, RL4
	add	R11, R5
	movbz	R5, RH4
	add	R11, R5
	add	R8, #2
	sub	R10, #1
	jmpr	cc_NZ, AddW
	ret

Sum:	call	GetAddr
	call	GetCount
	call	Add
	mov	R2, R11
	call	PutWord
	jmpa	cc_UC, Ack

Blank:	call	GetAddr
	call	GetCount
BlankW:	exts	R9, #1
	mov	R4, [R8]
	cmp	R4, #0FFFFh
	jmpr	cc_NE, BlankNo
	add	R8, #2
	sub	R10, #1
	jmpr	cc_NZ, BlankW
	jmpa	cc_UC, Ack
BlankNo:
	movb	RL4, #'N'
	jmpa	cc_UC, Reply

Sector:	call	GetAddr
	mov	R3, #80h
	call	Command
	mov	R2, #0AAh
	mov	0AAAh, R2
	mov	R2, #55h
	mov	0554h, R2
	mov	R2, #30h
	exts	R9, #1
	mov	[R8], R2
	jmpr	cc_UC, Erasing

Chip:	mov	R3, #80h
	call	Command
	mov	R3, #10h
	call	Command
	mov	R8, #0
	mov	R9, #0
; Polls the erase every overflow of T2 (65536 x 8 states, 26 ms at
; 20 MHz), up to 2000 times.
Erasing:
	mov	T2, #0
	mov	T2CON, #0040h
	mov	R10, #2000
ErsW:	jnb	T2IR, ErsW
	bclr	T2IR
	call	Tick
	exts	R9, #1
	mov	R4, [R8]
	jb	R4.7, ErsOk	; DQ7 = 1: erased cells read back
	jb	R4.5, ErsEnd	; DQ5: the flash's time limit passed
	sub	R10, #1
	jmpr	cc_NZ, ErsW
ErsEnd:	exts	R9, #1
	mov	R4, [R8]
	jb	R4.7, ErsOk
	mov	T2CON, #0
	call	ReadArray
	movb	RL4, #'T'
	jmpa	cc_UC, Reply
ErsOk:	mov	T2CON, #0
	jmpa	cc_UC, Ack

; The board's RAM (CS1) in a 512 KB window at 0: 16-bit bus, no wait
; states.
MapRam:	mov	ADDRSEL1, #0007h
	mov	BUSCON1, #04AFh
	jmpa	cc_UC, Ack

Time:	mov	R2, T3
	call	PutWord
	mov	R2, R13
	call	PutWord
	mov	R2, S0BG
	call	PutWord
	jmpa	cc_UC, Ack

; The timers, the stack and the registers as after reset, then the
; program's reset vector.
Go:	movb	RL4, #'K'
	call	Put
	mov	T3CON, #0
	mov	T3, #0
	mov	T2, #0
	mov	T3IC, #0
	mov	T2IC, #0
	mov	STKOV, #0FA00h
	mov	STKUN, #0FC00h
	mov	SP, #0FC00h
	jmps	0, 0

Quit:	movb	RL4, #'K'
	call	Put
Stop:	jmpr	cc_UC, Stop
Stage2End:
