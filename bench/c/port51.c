/* The 8052 port of the C benchmarks: see port51.h. */
#include "port51.h"

#include <stdio.h>

static volatile unsigned long __data overflows;

void port51_clock_isr(void) __interrupt(1) { ++overflows; }

void port51_init(void)
{
  SCON = 0x50;                 /* mode 1, receiver on */
  TMOD = 0x21;                 /* timer 1 mode 2 (baud), timer 0 mode 1 */
  TH1 = 0xFD;                  /* 9600 baud at 11.0592 MHz */
  TL1 = 0xFD;
  TR1 = 1;
  TH0 = 0;
  TL0 = 0;
  overflows = 0;
  ET0 = 1;
  EA = 1;
  TR0 = 1;
}

unsigned long port51_start(void)
{
  EA = 0;
  TR0 = 0;
  TH0 = 0;
  TL0 = 0;
  TF0 = 0;
  overflows = 0;
  TR0 = 1;
  EA = 1;
  return 0;
}

unsigned long port51_ticks(void)
{
  unsigned long t;
  EA = 0;
  t = overflows;
  EA = 1;
  return t;
}

unsigned long port51_seconds(unsigned long ticks)
{
  return ticks * (PORT51_CYCLES_PER_TICK / 1024) / (PORT51_CYCLES_PER_SEC / 1024);
}

unsigned long port51_millis(unsigned long ticks)
{
  return ticks * (PORT51_CYCLES_PER_TICK / 1024) * 1000 / (PORT51_CYCLES_PER_SEC / 1024);
}

int putchar(int c)
{
  SBUF = c;
  while (!TI)
    ;
  TI = 0;
  return c;
}

void port51_done(void)
{
  EA = 0;
  for (;;)
    ;
}
