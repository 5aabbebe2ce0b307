/* printf_tiny, printf and sprintf with computed values, and a function of
   its own with a variable argument list. */
#include <stdarg.h>
#include <string.h>
#include "serial.h"

/* Runs one set of computed values, sq (55) and f (12!), through each formatter, so later lines
   rest on earlier results. */
static long sum(unsigned char n, ...)
{
  va_list ap;
  long s = 0;
  va_start(ap, n);
  while (n--)
    s += va_arg(ap, int);
  va_end(ap);
  return s;
}

static void say(const char *fmt, ...)
{
  va_list ap;
  putchar('[');
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  putchar(']');
  putchar('\n');
}

void main(void)
{
  unsigned char i;
  unsigned int sq = 0;
  unsigned long f = 1;
  char buf[24];

  serial_init();
  for (i = 0; i < 6; i++) {
    sq += i * i;
    printf_tiny("i=%d sq=%d\n", i, sq);
  }
  for (i = 1; i <= 12; i++)
    f *= i;
  /* 12! is 479001600, which fits a signed long; the cast comes before the minus because f is
     unsigned. */
  printf("12!=%lu hex %lx neg %ld\n", f, f, -(long)f / 7);
  /* In 16 bits 55 * 1231 wraps to 2169, printed as 879. */
  printf("%x %X %o|%5d|%-5d|%05u|%c%c\n", sq * 977u, sq * 1231u, sq, -(int)sq, (int)sq, sq / 3,
         'A' + sq % 26, (int)('a' + f % 26));
  printf("sum=%ld %ld\n", sum(4, 1000, -2000, 30000, (int)sq), sum(2, -32768, -1));
  sprintf(buf, "%d/%u/%s", -(int)sq, sq << 3, "end");
  printf("buf=%s len=%u\n", buf, (unsigned)strlen(buf));
  /* buf holds "-55/440/end", so buf + 4 starts at "440/end". */
  say("say %d %s %c", (int)(f % 1000), buf + 4, buf[0]);
  for (;;)
    ;
}
