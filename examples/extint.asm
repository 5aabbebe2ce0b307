; EXTINT: counts external interrupts on the two seven-segment digits.
;
; Interrupt 0 (F5 during the run) adds one, interrupt 1 (F6) takes one
; away; the count runs from 00 to 99 and round. Digit 1 (P1) shows the
; tens, digit 2 (P3) the units. External RAM 0100 holds the count.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start
	.org	0x0003		; external interrupt 0
	ljmp	int0
	.org	0x0013		; external interrupt 1
	ljmp	int1

	.org	0x0030
start:	mov	IE,#0x00	; EA off for one instruction: a run stopped inside
				; an interrupt routine leaves its level in service
	mov	sp,#0x5F
	mov	dptr,#0x0100
	clr	a
	movx	@dptr,a
	setb	IT0		; falling edges
	setb	IT1
	mov	IE,#0x85	; EA, EX1, EX0
show:	mov	dptr,#0x0100
	movx	a,@dptr
	mov	b,#10
	div	ab		; A = tens, B = units
	mov	dptr,#segs
	movc	a,@a+dptr
	mov	P1,a
	mov	a,b
	movc	a,@a+dptr
	mov	P3,a
	sjmp	show

int0:	push	acc
	push	psw
	push	dpl
	push	dph
	mov	dptr,#0x0100
	movx	a,@dptr
	inc	a
	cjne	a,#100,1$
	clr	a
1$:	movx	@dptr,a
	pop	dph
	pop	dpl
	pop	psw
	pop	acc
	reti

int1:	push	acc
	push	psw
	push	dpl
	push	dph
	mov	dptr,#0x0100
	movx	a,@dptr
	jnz	1$
	mov	a,#100
1$:	dec	a
	movx	@dptr,a
	pop	dph
	pop	dpl
	pop	psw
	pop	acc
	reti

; Segment bytes of the hexadecimal digits 0 to F.
segs:	.db	0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07
	.db	0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71
