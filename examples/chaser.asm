; CHASER: a light that runs along LED bar 1.
;
; LED bar 1 shows P1 (bit 7 is the leftmost LED). One LED is lit at a time
; and moves one place to the left per step. The pace byte at 07F0 sets the
; time between steps in units of 10 ms at 12 MHz: 25 (19 hexadecimal), the
; default, makes four steps a second.
;
; The figures after the semicolons are machine cycles (1 us at 12 MHz) as
; the 8051 data sheet gives them. The loops keep to instructions that take
; as long in the simulator's own 8051 as on the chip (no SJMP, MOV
; direct,Rn or ADD A,#data), so that a step takes as long in both.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
	mov	r2,#0x01	; the lit LED
step:	mov	a,r2		; 1
	mov	P1,a		; 1
	rl	a		; 1  bit 7 comes round to bit 0
	mov	r2,a		; 1
	acall	delay		; 2 + pace x 10000 + 8
	ajmp	step		; 2
; A step: pace x 10000 + 16 cycles, 250.016 ms at pace 25.

; Waits pace x 10 ms: pace x 10000 + 8 cycles with the RET (pace 0 counts
; as 256). Uses A, DPTR, R5, R6, R7.
delay:	mov	dptr,#pace	; 2
	clr	a		; 1
	movc	a,@a+dptr	; 2
	mov	r7,a		; 1
1$:	mov	r6,#28		; 1
2$:	mov	r5,#177		; 1
3$:	djnz	r5,3$		; 2 x 177
	djnz	r6,2$		; 2   28 x (1 + 354 + 2) = 9996
	nop			; 1
	djnz	r7,1$		; 2   a unit: 1 + 9996 + 1 + 2 = 10000
	ret			; 2

	.org	0x07F0
pace:	.db	25
