/* Reentrant and recursive functions: their arguments and locals live on
   the stack in internal RAM. */
#include "serial.h"

static unsigned int fib(unsigned char n) __reentrant
{
  return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

static unsigned int ack(unsigned char m, unsigned int n) __reentrant
{
  if (m == 0)
    return n + 1;
  if (n == 0)
    return ack(m - 1, 1);
  return ack(m - 1, ack(m, n - 1));
}

static unsigned int moves;
static unsigned char peg[3];

static void hanoi(unsigned char n, unsigned char from, unsigned char to) __reentrant
{
  unsigned char via = 3 - from - to;
  if (n == 0)
    return;
  hanoi(n - 1, from, via);
  moves++;
  peg[to] += n;
  peg[from] -= n;
  hanoi(n - 1, via, to);
}

static unsigned long gcd(unsigned long a, unsigned long b) __reentrant
{
  return b ? gcd(b, a % b) : a;
}

/* Ways to write n as a sum of parts no larger than k. */
static unsigned int parts(signed char n, signed char k) __reentrant
{
  if (n == 0)
    return 1;
  if (n < 0 || k == 0)
    return 0;
  return parts(n - k, k) + parts(n, k - 1);
}

void main(void)
{
  unsigned char i;

  serial_init();
  for (i = 0; i <= 20; i += 4)
    printf_tiny("fib(%d)=%u\n", i, fib(i));
  printf_tiny("ack(1,%d)=%u ack(2,3)=%u\n", 9, ack(1, 9), ack(2, 3));
  peg[0] = 36;
  hanoi(8, 0, 2);
  printf_tiny("hanoi moves=%u pegs %d %d %d\n", moves, peg[0], peg[1], peg[2]);
  printf("gcd=%lu %lu\n", gcd(1234567890UL, 987654321UL), gcd(1071UL * 65537UL, 462UL * 65537UL));
  printf("parts(10,10)=%u parts(15,3)=%u\n", parts(10, 10), parts(15, 3));
  for (;;)
    ;
}
