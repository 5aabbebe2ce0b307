/* Writes for data breakpoints to stop at: a global given the value it holds
   already, a byte of external RAM through a pointer, a byte of the 8052's
   upper internal RAM through @R0, a bit beside another bit of its byte, and
   the return address an interrupt's hardware call pushes. main returns at
   the end. */
#include <8052.h>

volatile unsigned char same;
__xdata unsigned char xbyte;
__idata __at(0x90) volatile unsigned char ibyte;
volatile __bit flag;
volatile __bit other;
volatile unsigned char ticks;

void tick(void) __interrupt(TF0_VECTOR)
{
  ticks++; /* tick */
}

static void put(__xdata unsigned char *p, unsigned char v)
{
  *p = v; /* pointer write */
}

void main(void)
{
  P1 = 0; /* start */
  same = 5; /* first write */
  same = 5; /* second write */
  put(&xbyte, 7); /* call */
  ibyte = 9; /* idata write */
  other = 1; /* other bit */
  flag = 1; /* bit write */
  TF0 = 1;
  ET0 = 1;
  EA = 1; /* interrupt on */
  P1 = 2; /* interrupted */
  EA = 0; /* after the interrupt */
} /* main end */
