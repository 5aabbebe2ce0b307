/* ECHO: a serial echo in mode 1.
 *
 * The serial port runs in mode 1 (SCON 0x50: 8 data bits, receiver on)
 * with timer 1 in mode 2 as its baud-rate generator (TMOD 0x20, TH1 0xFD,
 * 9600 baud on an 11.0592 MHz crystal). The program sends a greeting,
 * then sends back every byte it receives. Sent bytes appear in the serial
 * view; press F4 during the run and type to send bytes to the program.
 * External RAM 0100 counts the bytes received; they are kept from 0200. */
#include <8051.h>

__xdata __at(0x0100) unsigned char received;
__xdata __at(0x0200) unsigned char log[256];

static void putc(unsigned char c)
{
    if (c == 0) /* a zero byte is not sent: it would never complete */
        return;
    SBUF = c;
    while (!TI)
        ;
    TI = 0;
}

static void puts(__code const char *s)
{
    while (*s)
        putc((unsigned char)*s++);
}

void main(void)
{
    unsigned char c;
    TMOD = 0x20;
    TH1 = 0xFD;
    TL1 = 0xFD;
    TR1 = 1;
    SCON = 0x50;
    received = 0;
    puts("8051 echo: F4, then type\r");
    for (;;) {
        while (!RI)
            ;
        /* The received byte is handed over only to a read of SBUF into A
         * or a register, which is what this assignment compiles to. */
        c = SBUF;
        RI = 0;
        log[received] = c;
        received++;
        putc(c);
    }
}
