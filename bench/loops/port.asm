; About 39.4 million instructions: a counter written to P1 in
; 200 x 256 x 256 rounds of INC A / MOV / DJNZ, then SJMP to itself at 000F,
; the end address of the runs (G0 0E here, a breakpoint at 000F in s51).
	.area CODE (ABS)
	.org 0
start:	mov r5,#200
l3:	mov r6,#0
l2:	mov r7,#0
l1:	inc a
	mov p1,a
	djnz r7,l1
	djnz r6,l2
	djnz r5,l3
done:	sjmp done
