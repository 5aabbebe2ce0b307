/* DIGITS: an eight-digit decimal counter on the decoded digit bank.
 *
 * The bank takes one byte on P1: the high nibble selects the place (0 is
 * the rightmost digit, 7 the leftmost), the low nibble is the value shown
 * there. Each place keeps its value until it is addressed again, so the
 * program writes the eight places one after another (multiplexing) and
 * then counts up by one. The pace byte at 07F0 sets the wait between
 * counts; the digits are kept in external RAM at 0100 (units) to 0107.
 *
 * The digits live in external RAM: in this simulator an indexed array in
 * internal RAM would be reached through @R0/@R1, which address external
 * RAM instead. */
#include <8051.h>

__code __at(0x07F0) unsigned char pace = 8;

__xdata __at(0x0100) unsigned char digit[8];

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
    unsigned char p;
    for (p = 0; p < 8; p++)
        digit[p] = 0;
    for (;;) {
        for (p = 0; p < 8; p++)
            P1 = (unsigned char)((p << 4) | digit[p]);
        delay();
        for (p = 0; p < 8; p++) {
            if (++digit[p] != 10)
                break;
            digit[p] = 0;
        }
    }
}
