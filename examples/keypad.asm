; KEYPAD: shows the key pressed on the keypad as a hex digit on digit 2.
;
; The keypad answers a scan on P1: the program leaves a non-zero byte in
; P1 and reads back the code of the key held, 0 when none. The code has
; the key's row as a one-hot high nibble (0x80 = top row) and its column
; as a one-hot low nibble (0x08 = left column). Writing 0xF0 (low nibble
; 0) makes the keypad hand over each press once. Until the keypad is
; selected the byte stays as written, which is no key code.
; Digit 2 (P3) shows the last key; external RAM 0100 holds its value.
; Press F3 during the run to work the keypad from the PC keyboard.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
	mov	P3,#0x40	; "-" until the first key
scan:	mov	P1,#0xF0
	mov	a,P1
	jz	scan
	mov	r2,a		; the key code
	mov	dptr,#onehot
	swap	a
	anl	a,#0x0F
	movc	a,@a+dptr	; row 0 to 3
	jb	acc.7,scan	; not one row: the keypad is not answering
	rl	a
	rl	a
	mov	r3,a		; row x 4
	mov	a,r2
	anl	a,#0x0F
	movc	a,@a+dptr	; column 0 to 3
	jb	acc.7,scan
	add	a,r3		; the key's value 0 to 15
	mov	dptr,#0x0100
	movx	@dptr,a
	mov	dptr,#segs
	movc	a,@a+dptr
	mov	P3,a
	sjmp	scan

; Place of a one-hot nibble: 8 -> 0, 4 -> 1, 2 -> 2, 1 -> 3; 0x80 for a
; nibble that is not one-hot (the byte left in P1 while the keypad is not
; selected, 0xF0, is no key).
onehot:	.db	0x80, 3, 2, 0x80, 1, 0x80, 0x80, 0x80
	.db	0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80

; Segment bytes of the hexadecimal digits 0 to F.
segs:	.db	0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07
	.db	0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71
