/* External interrupt 0 raised by the program itself, which writes its pin
   P3.2 low: ten falling edges with IT0 set, then the level with IT0 clear,
   which interrupts again and again until the routine lets the pin go. */
#include "serial.h"

static volatile unsigned char edges, levels;

void int0_isr(void) __interrupt(0)
{
  if (IT0) {
    edges++;
  } else if (++levels == 6) {
    P3_2 = 1;
  }
}

void main(void)
{
  unsigned char i;

  serial_init();
  IT0 = 1;
  EX0 = 1;
  EA = 1;
  for (i = 0; i < 10; i++) {
    P3_2 = 0;
    P3_2 = 1;
  }
  EA = 0;
  printf_tiny("edges %d IE0=%d\n", edges, IE0);
  IE0 = 0;
  IT0 = 0;
  EA = 1;
  P3_2 = 0;
  for (i = 0; i < 50; i++)
    ;
  EA = 0;
  printf_tiny("levels %d P3.2=%d\n", levels, P3_2);
  for (;;)
    ;
}
