/* The serial port as the programs here use it: mode 1, 9600 baud at
   11.0592 MHz (timer 1 in mode 2, TH1 FD), and putchar for printf, which
   writes SBUF and waits for TI. */
#ifndef SERIAL_H
#define SERIAL_H

#include <8052.h>
#include <stdio.h>

int putchar(int c)
{
  SBUF = c;
  while (!TI)
    ;
  TI = 0;
  return c;
}

static void serial_init(void)
{
  SCON = 0x50;
  TMOD = (TMOD & 0x0F) | 0x20;
  TH1 = 0xFD;
  TL1 = 0xFD;
  TR1 = 1;
}

#endif
