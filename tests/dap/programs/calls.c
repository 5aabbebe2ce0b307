/* Calls three deep under main, a timer 0 interrupt routine with a
   register bank of its own and a timer 2 one that calls a function with
   main's bank, for the debugger's call stack. */
#include "out.h"

volatile unsigned char ticks;
unsigned char depth;
volatile unsigned char spins;

void tick(void) __interrupt(1) __using(1)
{
  unsigned char n = ticks;
  TH0 = 0xFC;
  ticks = n + 1;
}

static unsigned char twice_of(unsigned char x)
{
  return x + x + 1;
}

void spin2(void) __interrupt(5)
{
  TF2 = 0;
  spins = twice_of(spins); /* isr call */
}

static unsigned char leaf(unsigned char x)
{
  unsigned char y = x * 3;
  depth = 3;
  y += ticks & 1; /* leaf stop */
  return y;
}

static unsigned char middle(unsigned char x)
{
  unsigned char r;
  depth = 2;
  r = leaf(x + 1);
  return r + 1;
}

static unsigned char outer(unsigned char x)
{
  unsigned char r;
  depth = 1;
  r = middle(x + 1);
  return r + 1;
}

void main(void)
{
  unsigned char v;
  serial_init();
  TMOD = (TMOD & 0xF0) | 0x01;
  TH0 = 0xFC;
  TR0 = 1;
  ET0 = 1;
  EA = 1;
  while (ticks < 3)
    ;
  v = outer(10);
  show_u("v", v);
  putchar('\n');
  RCAP2H = 0xFC;
  RCAP2L = 0;
  TH2 = 0xFC;
  TL2 = 0;
  ET2 = 1;
  TR2 = 1;
  for (v = 1; v != 0; v++)
    spins += v & 1; /* main spin */
  for (;;)
    ;
}
