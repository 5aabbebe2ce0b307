; DIPLED: copies DIP switch bank 1 onto LED bar 2.
;
; DIP bank 1 is read from P1, LED bar 2 shows P3; switch n drives LED n
; (bit 7 is the leftmost switch and LED). Press F1 during the run and the
; keys 0 to 7 to flip the switches.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
copy:	mov	a,P1
	mov	P3,a
	sjmp	copy
