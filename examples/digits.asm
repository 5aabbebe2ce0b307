; DIGITS: an eight-digit decimal counter on the decoded digit bank.
;
; The bank takes one byte on P1: the high nibble selects the place (0 is
; the rightmost digit, 7 the leftmost), the low nibble is the value shown
; there. The program writes the eight places one after another and holds
; each for 1.249 ms, a scan of the bank every 10 ms (multiplexing, steady
; on a board whose places are lit only while addressed). The pace byte at
; 07F0 is the number of scans per count, in units of 10 ms at 12 MHz: 10
; (0A hexadecimal), the default, counts ten a second. The digits are kept
; in external RAM at 0100 (units) to 0107.
;
; The figures after the semicolons are machine cycles (1 us at 12 MHz) as
; the 8051 data sheet gives them. The loops keep to instructions that take
; as long in the simulator's own 8051 as on the chip (no SJMP, MOV
; direct,Rn or ADD A,#data), so that a scan takes as long in both.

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
main:	mov	dptr,#pace	; 2
	clr	a		; 1
	movc	a,@a+dptr	; 2
	mov	r7,a		; 1  scans per count (0 counts as 256)

; A scan writes the eight places, place 0 first (byte = place x 16 +
; digit), and holds each: 6 + 8 x 1249 + 2 = 10000 cycles.
scan:	mov	dptr,#0x0100	; 2
	mov	r3,#0x00	; 1  place x 16
	nop			; 1
	nop			; 1
	nop			; 1  pad the scan to 10000
1$:	movx	a,@dptr		; 2
	orl	a,r3		; 1
	mov	P1,a		; 1
	inc	dptr		; 2
	mov	a,#0x10		; 1
	add	a,r3		; 1
	mov	r3,a		; 1
	mov	r6,#4		; 1  the hold: 1 + 1236 + 1 = 1238
2$:	mov	r5,#153		; 1
3$:	djnz	r5,3$		; 2 x 153
	djnz	r6,2$		; 2  4 x (1 + 306 + 2) = 1236
	nop			; 1
	cjne	r3,#0x80,1$	; 2  a place: 9 + 1238 + 2 = 1249
	djnz	r7,scan		; 2
	acall	count		; 2 + 12, and 12 more for each carry
	ajmp	main		; 2
; A count: pace x 10000 + 22 cycles (12 more for each digit that comes
; round to 0), 100.022 ms at pace 10.

; Adds one to the decimal count, carrying from the units upwards.
count:	mov	dptr,#0x0100	; 2
	mov	r3,#8		; 1
1$:	movx	a,@dptr		; 2
	inc	a		; 1
	cjne	a,#10,2$	; 2
	clr	a		; 1
	movx	@dptr,a		; 2
	inc	dptr		; 2
	djnz	r3,1$		; 2
	ret
2$:	movx	@dptr,a		; 2
	ret			; 2

	.org	0x07F0
pace:	.db	10
