/* Reads the serial line (the bytes of getsbuf.in) with a get that returns
   SBUF as a char, which SDCC moves straight into a register (MOV DPL,SBUF)
   or into memory (MOV direct,SBUF): every read of SBUF must give the byte
   received, never the one last sent. */
#include "serial.h"

static char last;

static char get(void)
{
  while (!RI)
    ;
  RI = 0;
  return SBUF;
}

void main(void)
{
  char c;
  unsigned char n = 0;

  serial_init();
  printf_tiny("type:\n");
  while ((c = get()) != '.') {
    if (c >= 'a' && c <= 'z')
      c -= 32;
    putchar(c);
    last = SBUF; /* the byte received, even after putchar sent another */
    n++;
  }
  printf_tiny("\n%d bytes, last %c\n", n, last);
  for (;;)
    ;
}
