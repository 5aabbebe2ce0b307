/* CHASER: a light that runs along LED bar 1.
 *
 * LED bar 1 shows P1 (bit 7 is the leftmost LED). One LED is lit at a time
 * and moves one place to the left per step. The pace byte at 07F0 sets the
 * time between steps in units of 10 ms at 12 MHz: 25 (19 hexadecimal), the
 * default, makes four steps a second.
 *
 * The cycle counts are those of the code SDCC makes of this file (see the
 * .rst listing), in machine cycles of the 8051 data sheet (1 us at 12 MHz). */
#include <8051.h>

__code __at(0x07F0) unsigned char pace = 25;

/* Waits pace x 10 ms (pace 0 counts as 256). SDCC makes of it MOV Rn,#n
   and DJNZ loops, as chaser.asm has them: a unit is MOV R6,#28 (1),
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

/* A step: MOV P1,R7 (2), PUSH (2), LCALL (2), the delay, POP (2), MOV A,R7,
   RL A and MOV R7,A (3), SJMP (2): pace x 10000 + 21 cycles, 250.021 ms
   at pace 25. */
void main(void)
{
    unsigned char led = 0x01;
    for (;;) {
        P1 = led;
        delay();
        led = (unsigned char)((led << 1) | (led >> 7));
    }
}
