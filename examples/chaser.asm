; CHASER: a light that runs along LED bar 1.
;
; LED bar 1 shows P1 (bit 7 is the leftmost LED). One LED is lit at a time
; and moves one place to the left per step; the pace byte at 07F0 sets the
; time between steps.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
	mov	r2,#0x01	; the lit LED
step:	mov	P1,r2
	acall	delay
	mov	a,r2
	rl	a		; bit 7 comes round to bit 0
	mov	r2,a
	sjmp	step

; Busy wait of pace x 65536 loop passes (no timer interrupts are needed).
; Uses A, DPTR, R5, R6, R7.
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

	.org	0x07F0
pace:	.db	48
