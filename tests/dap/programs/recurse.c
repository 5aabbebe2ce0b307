/* sdcc: --stack-auto */
/* Recursion with arguments and locals on the stack (--stack-auto). */
#include "out.h"

unsigned char deepest;

static unsigned int fact(unsigned char n)
{
  unsigned int below;
  if (n <= 1) {
    deepest = n; /* bottom */
    return 1;
  }
  below = fact(n - 1);
  return n * below;
}

static long sum3(int a, long b, char c)
{
  long t = a + b;
  t += c; /* sum3 stop */
  return t;
}

void main(void)
{
  serial_init();
  show_u("fact5", fact(5));
  show_d("sum3", sum3(-20, 100000L, 'x'));
  putchar('\n');
  for (;;)
    ;
}
