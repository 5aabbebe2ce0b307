/* The serial port clocked by timer 2 (RCLK and TCLK): mode 1, then mode 3
   with the parity flag of each byte sent as its ninth bit. */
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

void main(void)
{
  unsigned char c, odd = 0;

  SCON = 0x50;
  RCAP2H = 0xFF; /* 9600 baud at 11.0592 MHz */
  RCAP2L = 0xDC;
  TH2 = 0xFF;
  TL2 = 0xDC;
  T2CON = 0x34;
  printf_tiny("timer 2 clocks the line\n");
  SCON = 0xD0;
  for (c = 'a'; c <= 'p'; c++) {
    ACC = c * 7;
    TB8 = P;
    odd += P;
    putchar(c);
  }
  SCON = 0x50;
  printf_tiny("\nodd parity %d of 16\n", odd);
  for (;;)
    ;
}
