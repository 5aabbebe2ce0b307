// sdcc: --model-medium
/* The medium model keeps variables in paged external RAM (__pdata), reached
   by MOVX @R0/@R1 with P2 as the page; bit variables and the parity flag
   besides. */
#include "serial.h"

__pdata unsigned char buf[100];
__pdata unsigned int sums[8];
__bit flag, other, odd;

void main(void)
{
  unsigned char i, x = 0x5A, ones = 0, par = 0;

  serial_init();
  for (i = 0; i < 100; i++)
    buf[i] = i * 3 + (i >> 2);
  for (i = 0; i < 100; i++)
    sums[i & 7] += buf[i];
  for (i = 0; i < 8; i++) {
    flag = x & 1;
    if (flag)
      ones++;
    other = !other;
    x = (x >> 1) | (x << 7);
    ACC = sums[i];
    odd = P;
    par = (par << 1) | odd;
  }
  printf_tiny("sums %u %u %u last %d\n", sums[0], sums[3], sums[7], buf[99]);
  printf_tiny("ones %d other %d parity bits %x P2=%x\n", ones, other, par, P2);
  for (;;)
    ;
}
