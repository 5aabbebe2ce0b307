; COUNTER: counts 00 to 99 on the two seven-segment digits.
;
; Digit 1 (P1) shows the tens, digit 2 (P3) the units. Segment bits:
; bit 0 a (top) ... bit 6 g (middle), bit 7 the decimal point; 1 lights.
; The count is also kept in external RAM at 0100 (D 100 shows it). The
; pace byte at 07F0 sets the time between counts in units of 10 ms at
; 12 MHz: 10 (0A hexadecimal), the default, counts ten a second.
;
; The figures after the semicolons are machine cycles (1 us at 12 MHz) as
; the 8051 data sheet gives them. The loops keep to instructions that take
; as long in the simulator's own 8051 as on the chip (no SJMP, MOV
; direct,Rn or ADD A,#data), so that a count takes as long in both.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
	mov	r2,#0		; the count, 0 to 99
show:	mov	a,r2		; 1
	mov	b,#10		; 2
	div	ab		; 4  A = tens, B = units
	mov	dptr,#segs	; 2
	movc	a,@a+dptr	; 2
	mov	P1,a		; 1
	mov	a,b		; 1
	movc	a,@a+dptr	; 2
	mov	P3,a		; 1
	mov	dptr,#0x0100	; 2
	mov	a,r2		; 1
	movx	@dptr,a		; 2
	acall	delay		; 2 + pace x 10000 + 8
	inc	r2		; 1
	cjne	r2,#100,show	; 2
	mov	r2,#0		; 1
	ajmp	show		; 2
; A count: pace x 10000 + 34 cycles (37 from 99 to 00), 100.034 ms at
; pace 10.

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

; Segment bytes of the hexadecimal digits 0 to F.
segs:	.db	0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07
	.db	0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71

	.org	0x07F0
pace:	.db	10
