; DIGITS: an eight-digit decimal counter on the decoded digit bank.
;
; The bank takes one byte on P1: the high nibble selects the place (0 is
; the rightmost digit, 7 the leftmost), the low nibble is the value shown
; there. Each place keeps its value until it is addressed again, so the
; program writes the eight places one after another (multiplexing) and
; then counts up by one. The pace byte at 07F0 sets the wait between
; counts; the digits are kept in external RAM at 0100 (units) to 0107.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
	mov	dptr,#0x0100	; count from 00000000
	mov	r3,#8
	clr	a
1$:	movx	@dptr,a
	inc	dptr
	djnz	r3,1$
main:	acall	show
	acall	delay
	acall	count
	sjmp	main

; Writes the eight places, place 0 first: byte = place x 16 + digit.
show:	mov	dptr,#0x0100
	mov	r3,#0x00	; place x 16
1$:	movx	a,@dptr
	orl	a,r3
	mov	P1,a
	inc	dptr
	mov	a,r3
	add	a,#0x10
	mov	r3,a
	cjne	r3,#0x80,1$
	ret

; Adds one to the decimal count, carrying from the units upwards.
count:	mov	dptr,#0x0100
	mov	r3,#8
1$:	movx	a,@dptr
	inc	a
	cjne	a,#10,2$
	clr	a
	movx	@dptr,a
	inc	dptr
	djnz	r3,1$
	ret
2$:	movx	@dptr,a
	ret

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

	.org	0x07F0
pace:	.db	8
