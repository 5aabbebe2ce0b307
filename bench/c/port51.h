/* What the C benchmarks (Dhrystone, CoreMark) need of the 8052 they run on,
   in sim51 --standard and in s51 -t 8052 alike: putchar on the serial port
   (mode 1, timer 1 as the baud clock), a clock of timer 0 overflows, and the
   place where a run ends.

   The clock counts timer 0 in mode 1 by its overflow interrupt: a tick is
   65536 machine cycles, 71.1 ms at 11.0592 MHz. It is that coarse on
   purpose: s51 gives an interrupt's hardware call one machine cycle, the data
   sheet (and sim51) two, so the two simulators drift apart by a cycle a
   tick; read to the cycle, the times they print would differ. */
#ifndef PORT51_H
#define PORT51_H

#include <8052.h>

/* Machine cycles a second at the crystal the serial port's baud rate is
   set for (11.0592 MHz, 12 periods a machine cycle). */
#define PORT51_CYCLES_PER_SEC 921600UL
/* Machine cycles a clock tick. */
#define PORT51_CYCLES_PER_TICK 65536UL

/* The serial port at 9600 baud and the clock started at 0. */
void port51_init(void);
/* Restarts the clock at 0, its first tick a whole tick away, and returns 0:
   a timed stretch starts in the same phase of the timer in both
   simulators, however long the serial output before it took (s51 sends a
   byte in half the data sheet's time). */
unsigned long port51_start(void);
/* Clock ticks since port51_init or port51_start. */
unsigned long port51_ticks(void);
/* Seconds of simulated time in `ticks`, and its milliseconds. */
unsigned long port51_seconds(unsigned long ticks);
unsigned long port51_millis(unsigned long ticks);
/* The end of a run: the simulators stop at its address (port51_done in the
   linker's map). Never returns. */
void port51_done(void);

/* The clock's interrupt; its prototype must be seen where main is. */
void port51_clock_isr(void) __interrupt(1);

#endif
