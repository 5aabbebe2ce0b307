/* DIGITS: an eight-digit decimal counter on the decoded digit bank.
 *
 * The bank takes one byte on P1: the high nibble selects the place (0 is
 * the rightmost digit, 7 the leftmost), the low nibble is the value shown
 * there. The program writes the eight places one after another and holds
 * each for 1.249 ms, a scan of the bank every 10 ms (multiplexing, steady
 * on a board whose places are lit only while addressed). The pace byte at
 * 07F0 is the number of scans per count, in units of 10 ms at 12 MHz: 10
 * (0A hexadecimal), the default, counts ten a second. The digits are kept
 * in external RAM at 0100 (units) to 0107.
 *
 * The cycle counts are those of the code SDCC makes of this file (see the
 * .rst listing), in machine cycles of the 8051 data sheet (1 us at 12 MHz).
 *
 * The digits live in external RAM: in this simulator an indexed array in
 * internal RAM would be reached through @R0/@R1, which address external
 * RAM instead. */
#include <8051.h>

__code __at(0x07F0) unsigned char pace = 10;

__xdata __at(0x0100) unsigned char digit[8];

void main(void)
{
    unsigned char p, n, b, c;
    for (p = 0; p < 8; p++)
        digit[p] = 0;
    for (;;) {
        /* A scan: 5 NOPs, MOV R6,#0 (1), 8 places of 1249, DJNZ (2):
           10000 cycles. */
        n = pace; /* scans per count (0 counts as 256) */
        do {
            __asm__("nop\n nop\n nop\n nop\n nop");
            for (p = 0; p < 8; p++) {
                /* The byte (MOV AR5,R6 2, MOV A,R5, SWAP A, ANL A,#F0,
                   MOV R5,A 4, MOV DPL,R6 2, MOV DPH,#01 2, MOVX 2,
                   MOV R4,A, ORL A,R5, MOV P1,A 3) and the loop (INC R6 1,
                   CJNE 2, JC 2): 20 cycles; the hold: MOV R5,#4 (1) and
                   4 x (MOV R4,#152 (1), 152 x DJNZ (2), DJNZ (2)) = 1229. */
                P1 = (unsigned char)((p << 4) | digit[p]);
                b = 4;
                do {
                    c = 152;
                    do {
                    } while (--c);
                } while (--b);
            }
        } while (--n);
        /* A count: reading the pace (6), the scans, the first digit (21):
           pace x 10000 + 27 cycles (32 more for each digit that comes
           round to 0), 100.027 ms at pace 10. */
        for (p = 0; p < 8; p++) {
            if (++digit[p] != 10)
                break;
            digit[p] = 0;
        }
    }
}
