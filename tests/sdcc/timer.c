/* The blink every course starts with: timer 0 interrupts (mode 1, reloaded
   by the routine) toggle P1.0 every tenth tick, while timer 2 runs in
   auto-reload at the higher priority and counts its own ticks, also those
   that come in while timer 0's routine runs. The main loop notes at each
   blink what the interrupts counted, so a difference in the timers'
   counting, the reloads, the priorities or the moment an interrupt is
   taken shows. */
#include "serial.h"

#define RELOAD0 (65536 - 4000)
#define BLINKS 6

static volatile unsigned char ticks;
static volatile unsigned char blinks;
static volatile unsigned int t2ticks;
static volatile unsigned int nested; /* timer 2 ticks that came in timer 0's routine */
static volatile unsigned char in_t0;
static volatile unsigned char work;

void timer0_isr(void) __interrupt(1)
{
  TH0 = RELOAD0 >> 8;
  TL0 = RELOAD0 & 0xFF;
  in_t0 = 1;
  if (++ticks == 10) {
    ticks = 0;
    P1_0 = !P1_0;
    blinks++;
  }
  /* Some work on odd ticks, long enough for timer 2 to come in now and then. */
  if (ticks & 1)
    for (work = 0; work < 40; work++)
      ;
  in_t0 = 0;
}

void timer2_isr(void) __interrupt(5)
{
  TF2 = 0;
  t2ticks++;
  if (in_t0)
    nested++;
}

void main(void)
{
  unsigned char seen = 0, i;
  unsigned int at_t2[BLINKS], at_nested[BLINKS];
  unsigned char at_p1[BLINKS];

  serial_init();
  TMOD = (TMOD & 0xF0) | 0x01;
  TH0 = RELOAD0 >> 8;
  TL0 = RELOAD0 & 0xFF;
  RCAP2H = (65536 - 1500) >> 8;
  RCAP2L = (65536 - 1500) & 0xFF;
  TH2 = RCAP2H;
  TL2 = RCAP2L;
  PT2 = 1;
  ET0 = 1;
  ET2 = 1;
  EA = 1;
  TR0 = 1;
  TR2 = 1;
  /* What the interrupts counted is noted while they run and printed after,
     so that the time the serial port takes plays no part. */
  while (seen < BLINKS) {
    if (blinks != seen) {
      at_t2[seen] = t2ticks;
      at_nested[seen] = nested;
      at_p1[seen] = P1_0;
      seen++;
    }
  }
  EA = 0;
  TR0 = 0;
  TR2 = 0;
  for (i = 0; i < BLINKS; i++)
    printf_tiny("blink %d P1.0=%d t2=%u nested=%u\n", i + 1, at_p1[i], at_t2[i], at_nested[i]);
  printf_tiny("done t2=%u\n", t2ticks);
  for (;;)
    ;
}
