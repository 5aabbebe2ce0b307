; ECHO: a serial echo in mode 1.
;
; The serial port runs in mode 1 (SCON 0x50: 8 data bits, receiver on)
; with timer 1 in mode 2 as its baud-rate generator (TMOD 0x20, TH1 0xFD,
; 9600 baud on an 11.0592 MHz crystal). The program sends a greeting,
; then sends back every byte it receives. Sent bytes appear in the serial
; view; press F4 during the run and type to send bytes to the program.
; External RAM 0100 counts the bytes received; they are kept from 0200.

	.area	CODE (ABS)

	.org	0x0000
	ljmp	start

	.org	0x0030
start:	mov	sp,#0x5F
	mov	TMOD,#0x20
	mov	TH1,#0xFD
	mov	TL1,#0xFD
	setb	TR1
	mov	SCON,#0x50
	mov	r2,#0		; bytes received
	mov	dptr,#0x0100
	clr	a
	movx	@dptr,a
	mov	dptr,#hello
	acall	puts
wait:	jnb	RI,wait
	mov	a,SBUF		; the received byte (must go through A or Rn)
	clr	RI
	mov	r3,a
	mov	dpl,r2		; keep it at 0200 + count
	mov	dph,#0x02
	movx	@dptr,a
	inc	r2
	mov	dptr,#0x0100
	mov	a,r2
	movx	@dptr,a
	mov	a,r3
	acall	putc
	sjmp	wait

; Sends A (a zero byte is not sent: it would never complete).
putc:	jz	2$
	mov	SBUF,a
1$:	jnb	TI,1$
	clr	TI
2$:	ret

; Sends the zero-terminated text at DPTR.
puts:	clr	a
	movc	a,@a+dptr
	jz	1$
	acall	putc
	inc	dptr
	sjmp	puts
1$:	ret

hello:	.ascii	"8051 echo: F4, then type"
	.db	13, 0
