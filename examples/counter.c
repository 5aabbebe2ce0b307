/* COUNTER: counts 00 to 99 on the two seven-segment digits.
 *
 * Digit 1 (P1) shows the tens, digit 2 (P3) the units. Segment bits:
 * bit 0 a (top) ... bit 6 g (middle), bit 7 the decimal point; 1 lights.
 * The count is also kept in external RAM at 0100 (D 100 shows it). */
#include <8051.h>

__code __at(0x07F0) unsigned char pace = 64;

/* Segment bytes of the hexadecimal digits 0 to F. */
static __code const unsigned char segs[16] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
    0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71,
};

__xdata __at(0x0100) unsigned char count;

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
    unsigned char n = 0;
    for (;;) {
        P1 = segs[n / (unsigned char)10];
        P3 = segs[n % (unsigned char)10];
        count = n;
        delay();
        if (++n == 100)
            n = 0;
    }
}
