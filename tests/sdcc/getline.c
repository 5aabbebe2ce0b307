/* Reads the serial line (the bytes of getline.in) through getchar, which
   clears RI before it reads SBUF as many do, and sends each byte back in
   upper case up to a '.', then how many it took. */
#include <ctype.h>
#include "serial.h"

int getchar(void)
{
  while (!RI)
    ;
  RI = 0;
  return SBUF;
}

void main(void)
{
  int c;
  unsigned char n = 0;

  serial_init();
  printf_tiny("type:\n");
  while ((c = getchar()) != '.') {
    putchar(toupper(c));
    n++;
  }
  printf_tiny("\n%d bytes\n", n);
  for (;;)
    ;
}
