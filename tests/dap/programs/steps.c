/* Calls to step into, over and out of, a variable to watch and a buffer in
   external RAM; main returns at the end (the debugger's exit). */
#include "out.h"

unsigned char counter;
int total;
__xdata unsigned char buf[4];

static int square(int x)
{
  int r = x * x; /* square first */
  return r;
}

static void record(unsigned char i)
{
  buf[i & 3] = i + 0x40;
  counter++; /* record count */
}

void main(void)
{
  unsigned char i;
  serial_init();
  for (i = 1; i <= 3; i++) {
    total += square(i); /* main square */
    record(i); /* main record */
  }
  show_d("total", total); /* main show */
  show_u("counter", counter);
  putchar('\n');
} /* main end */
