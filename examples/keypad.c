/* KEYPAD: shows the key pressed on the keypad as a hex digit on digit 2.
 *
 * The keypad answers a scan on P1: the program leaves a non-zero byte in
 * P1 and reads back the code of the key held, 0 when none. The code has
 * the key's row as a one-hot high nibble (0x80 = top row) and its column
 * as a one-hot low nibble (0x08 = left column). Writing 0xF0 (low nibble
 * 0) makes the keypad hand over each press once. Until the keypad is
 * selected the byte stays as written, which is no key code.
 * Digit 2 (P3) shows the last key; external RAM 0100 holds its value.
 * Press F3 during the run to work the keypad from the PC keyboard. */
#include <8051.h>

/* Place of a one-hot nibble: 8 -> 0, 4 -> 1, 2 -> 2, 1 -> 3; 0x80 for a
 * nibble that is not one-hot (the byte left in P1 while the keypad is not
 * selected, 0xF0, is no key). */
static __code const unsigned char onehot[16] = {
    0x80, 3, 2, 0x80, 1, 0x80, 0x80, 0x80,
    0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};

static __code const unsigned char segs[16] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
    0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71,
};

__xdata __at(0x0100) unsigned char lastkey;

void main(void)
{
    unsigned char code, row, col;
    P3 = 0x40; /* "-" until the first key */
    for (;;) {
        P1 = 0xF0;
        code = P1;
        if (code == 0)
            continue;
        row = onehot[code >> 4];
        col = onehot[code & 0x0F];
        if ((row | col) & 0x80)
            continue; /* the keypad is not answering */
        lastkey = (unsigned char)(row * 4 + col);
        P3 = segs[lastkey];
    }
}
