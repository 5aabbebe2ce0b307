/* When a request is taken: an interrupt flag that the last machine cycle
   of an instruction raises is polled during the next instruction, so the
   call comes one instruction later than for a flag raised earlier.
   Timer 0 overflows after 16-k counts (k = 0..7) while instructions of one,
   two or four cycles run, timer 1 counting beside it; the routine stops
   timer 1 and reads both. INT0 falls, or is held low, by a write of its pin
   of one or two cycles; serial mode 0 raises TI ten cycles after a write of
   SBUF. Those routines read how many marks the main line had made. */
#include "serial.h"

static volatile unsigned char tl1_seen, tl0_seen, marks, marks_seen;
static __xdata unsigned char counts[3][8][2], pins[4], sent[3];

void t0_isr(void) __interrupt(1) __naked
{
  __asm
    clr _TR1
    mov _tl1_seen,_TL1
    mov _tl0_seen,_TL0
    reti
  __endasm;
}

void x0_isr(void) __interrupt(0) __naked
{
  __asm
    mov _marks_seen,_marks
    setb _P3_2
    reti
  __endasm;
}

void serial_isr(void) __interrupt(4) __naked
{
  __asm
    mov _marks_seen,_marks
    clr _TI
    reti
  __endasm;
}

static void timer_run(unsigned char kind, unsigned char k)
{
  TH0 = 0xFF; TL0 = 0xF0 + k; TH1 = 0; TL1 = 0;
  TF0 = 0; ET0 = 1; EA = 1;
  if (kind == 0) {
    __asm
      orl _TCON,#0x50
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
      nop
    __endasm;
  } else if (kind == 1) {
    __asm
      orl _TCON,#0x50
      inc dptr
      inc dptr
      inc dptr
      inc dptr
      inc dptr
      inc dptr
      inc dptr
      inc dptr
      inc dptr
      inc dptr
    __endasm;
  } else {
    __asm
      orl _TCON,#0x50
      mul ab
      mul ab
      mul ab
      mul ab
      mul ab
      mul ab
    __endasm;
  }
  EA = 0; TR0 = 0; ET0 = 0;
  counts[kind][k][0] = tl1_seen;
  counts[kind][k][1] = tl0_seen;
}

static void pin_run(unsigned char n)
{
  IT0 = n & 1; IE0 = 0; EX0 = 1; EA = 1;
  marks = 0; marks_seen = 0xFF;
  if (n & 2) {
    __asm
      anl _P3,#0xFB
      inc _marks
      inc _marks
      inc _marks
      inc _marks
    __endasm;
  } else {
    __asm
      clr _P3_2
      inc _marks
      inc _marks
      inc _marks
      inc _marks
    __endasm;
  }
  EA = 0; EX0 = 0; P3_2 = 1;
  pins[n] = marks_seen;
}

static void serial_run(unsigned char n)
{
  marks = 0; marks_seen = 0xFF;
  TI = 0; ES = 1; EA = 1;
  if (n == 0) {
    __asm
      mov _SBUF,#0x55
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
      inc _marks
    __endasm;
  } else if (n == 1) {
    __asm
      mov _SBUF,#0x55
      mov _marks,#1
      mov _marks,#2
      mov _marks,#3
      mov _marks,#4
      mov _marks,#5
      mov _marks,#6
      mov _marks,#7
    __endasm;
  } else {
    __asm
      mov _SBUF,#0x55
      nop
      mov _marks,#1
      mov _marks,#2
      mov _marks,#3
      mov _marks,#4
      mov _marks,#5
      mov _marks,#6
      mov _marks,#7
    __endasm;
  }
  EA = 0; ES = 0;
  sent[n] = marks_seen;
}

void main(void)
{
  unsigned char kind, k;
  TMOD = 0x11;
  for (kind = 0; kind < 3; kind++)
    for (k = 0; k < 8; k++)
      timer_run(kind, k);
  for (k = 0; k < 4; k++)
    pin_run(k);
  SCON = 0x00;
  for (k = 0; k < 3; k++)
    serial_run(k);
  serial_init();
  for (kind = 0; kind < 3; kind++) {
    for (k = 0; k < 8; k++)
      printf_tiny("%d/%d ", counts[kind][k][0], counts[kind][k][1]);
    putchar('\n');
  }
  printf_tiny("INT0 level/edge, 1/2 cycles: %d %d %d %d\n", pins[0], pins[1], pins[2], pins[3]);
  printf_tiny("TI: %d %d %d\n", sent[0], sent[1], sent[2]);
  for (;;)
    ;
}
