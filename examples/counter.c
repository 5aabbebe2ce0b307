/* COUNTER: counts 00 to 99 on the two seven-segment digits.
 *
 * Digit 1 (P1) shows the tens, digit 2 (P3) the units. Segment bits:
 * bit 0 a (top) ... bit 6 g (middle), bit 7 the decimal point; 1 lights.
 * The count is also kept in external RAM at 0100 (D 100 shows it). The
 * pace byte at 07F0 sets the time between counts in units of 10 ms at
 * 12 MHz: 10 (0A hexadecimal), the default, counts ten a second.
 *
 * The cycle counts are those of the code SDCC makes of this file (see the
 * .rst listing), in machine cycles of the 8051 data sheet (1 us at 12 MHz). */
#include <8051.h>

__code __at(0x07F0) unsigned char pace = 10;

/* Segment bytes of the hexadecimal digits 0 to F. */
static __code const unsigned char segs[16] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
    0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71,
};

__xdata __at(0x0100) unsigned char count;

/* Waits pace x 10 ms (pace 0 counts as 256). SDCC makes of it MOV Rn,#n
   and DJNZ loops, as counter.asm has them: a unit is MOV R6,#28 (1),
   28 x (MOV R5,#177 (1), 177 x DJNZ (2), DJNZ (2)) = 9996, NOP (1) and
   DJNZ (2): 10000 cycles. Reading the pace and the RET add 8. */
static void delay(void)
{
    unsigned char a = pace, b, c;
    do {
        b = 28;
        do {
            c = 177;
            do {
            } while (--c);
        } while (--b);
        __asm__("nop");
    } while (--a);
}

/* A count: the tens and the units (MOV B,#10, MOV A,R7 and DIV AB twice,
   14; MOV A,B, 1), their table reads (MOV DPTR and MOVC twice, 8), the two
   ports (2), storing the count (5), PUSH, LCALL and POP (6), the delay
   (pace x 10000 + 8), INC and CJNE (3): pace x 10000 + 47 cycles (50 from
   99 to 00), 100.047 ms at pace 10. */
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
