/* Long and float arithmetic of SDCC's library: products, quotients and
   remainders with signs, shifts, and floats, all printed by printf_fast_f
   (and some floats by hand). */
#include <math.h>
#include "serial.h"

static long seed = 12345;

static long next(void)
{
  seed = seed * 1103515245L + 12345;
  return seed;
}

static void put_fixed(float x)
{
  long whole = (long)x;
  long frac = (long)((x - whole) * 10000);
  if (frac < 0)
    frac = -frac;
  printf_fast_f("%ld.%04ld", whole, frac);
}

void main(void)
{
  unsigned char i;
  long a, b;
  unsigned long u = 0xDEADBEEFUL;
  float x = 1.0f, y;

  serial_init();
  for (i = 0; i < 4; i++) {
    a = next();
    b = (next() >> 12) | 1;
    printf_fast_f("%ld %ld * %ld / %ld %% %ld\n", a, b, a * b, a / b, a % b);
  }
  printf_fast_f("%lx %lx %lx %lu\n", u >> 7, u << 9, u ^ (u >> 16), u / 1000003UL);
  for (i = 1; i <= 10; i++)
    x = x * 1.5f + 1.0f / i;
  y = sqrtf(x) - x / 7.0f;
  printf_fast_f("x=%f y=%f\n", x, y);
  put_fixed(x * -3.25f);
  putchar(' ');
  put_fixed(sinf(0.5f) + cosf(0.25f));
  putchar(' ');
  put_fixed(expf(1.0f) * logf(10.0f));
  printf_fast_f(" %d %ld\n", (int)(x * 3), (long)(y * 1e6f));
  for (;;)
    ;
}
