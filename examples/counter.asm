; COUNTER: counts 00 to 99 on the two seven-segment digits.
;
; Digit 1 (P1) shows the tens, digit 2 (P3) the units. Segment bits:
; bit 0 a (top) ... bit 6 g (middle), bit 7 the decimal point; 1 lights.
; The count is also kept in external RAM at 0100 (D 100 shows it).

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
	mov	r2,#0		; the count, 0 to 99
show:	mov	a,r2
	mov	b,#10
	div	ab		; A = tens, B = units
	mov	dptr,#segs
	movc	a,@a+dptr
	mov	P1,a
	mov	a,b
	movc	a,@a+dptr
	mov	P3,a
	mov	dptr,#0x0100
	mov	a,r2
	movx	@dptr,a
	acall	delay
	inc	r2
	cjne	r2,#100,show
	mov	r2,#0
	sjmp	show

; Busy wait of pace x 65536 loop passes. Uses A, DPTR, R5, R6, R7.
delay:	mov	dptr,#pace
	clr	a
	movc	a,@a+dptr
	mov	r7,a
1$:	mov	r6,#0
2$:	mov	r5,#0
3$:	djnz	r5,3$
	djnz	r6,2$
	djnz	r7,1$
	ret

; Segment bytes of the hexadecimal digits 0 to F.
segs:	.db	0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07
	.db	0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71

	.org	0x07F0
pace:	.db	64
