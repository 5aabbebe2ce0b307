/* CHASER: a light that runs along LED bar 1.
 *
 * LED bar 1 shows P1 (bit 7 is the leftmost LED). One LED is lit at a time
 * and moves one place to the left per step; the pace byte at 07F0 sets the
 * time between steps. */
#include <8051.h>

__code __at(0x07F0) unsigned char pace = 48;

/* Busy wait of pace x 65536 loop passes. */
static void delay(void)
{
    unsigned char a = pace, b, c;
    do {
        b = 0;
        do {
            c = 0;
            do {
            } while (--c);
        } while (--b);
    } while (--a);
}

void main(void)
{
    unsigned char led = 0x01;
    for (;;) {
        P1 = led;
        delay();
        led = (unsigned char)((led << 1) | (led >> 7));
    }
}
