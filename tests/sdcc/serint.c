/* Output through the serial interrupt: putchar puts bytes in a ring buffer
   and the routine at 0023 sends them, one each time TI comes. The main
   program computes meanwhile (a sieve of primes) and waits for the buffer
   to empty before it ends. */
#include <8052.h>
#include <stdio.h>

#define SIZE 16
static volatile unsigned char head, tail, busy;
static volatile __idata char ring[SIZE];
static volatile unsigned int sent;

void serial_isr(void) __interrupt(4)
{
  if (RI)
    RI = 0;
  if (TI) {
    TI = 0;
    if (head != tail) {
      SBUF = ring[tail];
      tail = (tail + 1) & (SIZE - 1);
      sent++;
    } else {
      busy = 0;
    }
  }
}

int putchar(int c)
{
  unsigned char next = (head + 1) & (SIZE - 1);
  while (next == tail)
    ;
  ES = 0;
  if (!busy) {
    busy = 1;
    SBUF = c;
    sent++;
  } else {
    ring[head] = c;
    head = next;
  }
  ES = 1;
  return c;
}

__xdata unsigned char sieve[500];

void main(void)
{
  unsigned int i, j, count = 0, last = 0;

  SCON = 0x50;
  TMOD = 0x20;
  TH1 = 0xFD;
  TL1 = 0xFD;
  TR1 = 1;
  ES = 1;
  EA = 1;
  for (i = 2; i < sizeof sieve; i++) {
    if (sieve[i])
      continue;
    count++;
    last = i;
    if (count % 10 == 1)
      printf_tiny("prime %u is %u\n", count, i);
    for (j = i + i; j < sizeof sieve; j += i)
      sieve[j] = 1;
  }
  printf_tiny("%u primes below %u, the last %u\n", count, (unsigned)sizeof sieve, last);
  while (busy)
    ;
  EA = 0;
  SBUF = '0' + sent % 10;
  for (;;)
    ;
}
