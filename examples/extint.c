/* EXTINT: counts external interrupts on the two seven-segment digits.
 *
 * Interrupt 0 (F5 during the run) adds one, interrupt 1 (F6) takes one
 * away; the count runs from 00 to 99 and round. Digit 1 (P1) shows the
 * tens, digit 2 (P3) the units. External RAM 0100 holds the count. */
#include <8051.h>

static __code const unsigned char segs[16] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
    0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71,
};

__xdata __at(0x0100) volatile unsigned char count;

void int0(void) __interrupt(0)
{
    if (++count == 100)
        count = 0;
}

void int1(void) __interrupt(2)
{
    if (count == 0)
        count = 100;
    --count;
}

void main(void)
{
    unsigned char n;
    /* EA off for a moment: a run stopped inside an interrupt routine
     * leaves its level in service, and clearing EA ends that. */
    IE = 0;
    count = 0;
    IT0 = 1; /* falling edges */
    IT1 = 1;
    IE = 0x85; /* EA, EX1, EX0 */
    for (;;) {
        n = count;
        P1 = segs[n / (unsigned char)10];
        P3 = segs[n % (unsigned char)10];
    }
}
