/* Data in every memory space: __idata above 7F (reached only through @R0
   and @R1), __xdata, __code, and generic pointers that reach all three. */
#include <string.h>
#include "serial.h"

__idata __at(0xA0) unsigned char high[64];
__idata unsigned char low[16];
__xdata unsigned int table[200];
__xdata char text[40];
__code const char motto[] = "eight bits, sixteen pins";

/* Sums bytes through a generic pointer, whatever space they are in. */
static unsigned int sum(const unsigned char *p, unsigned char n)
{
  unsigned int s = 0;
  while (n--)
    s += *p++;
  return s;
}

static unsigned char count(__idata unsigned char *p, unsigned char n, unsigned char below)
{
  unsigned char c = 0;
  for (; n; n--, p++)
    if (*p < below)
      c++;
  return c;
}

void main(void)
{
  unsigned char i;
  unsigned int x = 1;
  __idata unsigned char *ip;
  __xdata unsigned int *xp;

  serial_init();
  for (i = 0; i < sizeof high; i++)
    high[i] = i * 7 + 3;
  for (i = 0; i < sizeof low; i++)
    low[i] = high[i * 4] ^ 0x5A;
  for (xp = table; xp < table + 200; xp++) {
    *xp = x;
    x = x * 75 + 74;
  }
  strcpy(text, motto);
  text[0] = 'E';
  strcat(text, "!");
  ip = &high[63];
  printf_tiny("high %u low %u below80 %d\n", sum(high, sizeof high), sum(low, sizeof low),
              count(high, sizeof high, 0x80));
  printf_tiny("last %x at %x top %x\n", *ip, (unsigned)ip, *(__idata unsigned char *)0xDF);
  printf("table[199]=%u sum=%u code=%u\n", table[199], sum((unsigned char *)table, 200),
         sum((const unsigned char *)motto, sizeof motto));
  printf("text=%s (%u) cmp=%d\n", text, (unsigned)strlen(text), strcmp(text, motto) > 0);
  memcpy(high, text, 10);
  memmove(text + 2, text, 20);
  printf("moved=%s high=%u\n", text, sum(high, 10));
  for (;;)
    ;
}
