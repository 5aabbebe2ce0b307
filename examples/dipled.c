/* DIPLED: copies DIP switch bank 1 onto LED bar 2.
 *
 * DIP bank 1 is read from P1, LED bar 2 shows P3; switch n drives LED n
 * (bit 7 is the leftmost switch and LED). Press F1 during the run and the
 * keys 0 to 7 to flip the switches. */
#include <8051.h>

void main(void)
{
    for (;;)
        P3 = P1;
}
