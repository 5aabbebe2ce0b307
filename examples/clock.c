/* A clock for the standard 8052 (sim51 --standard) on a 12 MHz crystal:
   the timer 2 interrupt counts twentieths of a second (auto-reload every
   50000 machine cycles, 50 ms at 12 MHz), the main program shows the time
   on the decoded digit bank (P1) as HH MM SS and sends it through the
   serial port, mode 1 at 4800 baud, once a second.

   The time it starts from is in ROM at 07F0 (hours, minutes, seconds, in
   binary): EP 7F0 changes it after loading. */
#include <8052.h>

__code __at(0x07F0) const unsigned char start[3] = {23, 59, 58};

static volatile unsigned char ticks, seconds;
static unsigned char hh, mm, ss;

void tick(void) __interrupt(5)
{
  TF2 = 0;
  if (++ticks == 20) {
    ticks = 0;
    seconds++;
  }
}

static void put(char c)
{
  SBUF = c;
  while (!TI)
    ;
  TI = 0;
}

static void put2(unsigned char v, char after)
{
  put('0' + v / (unsigned char)10);
  put('0' + v % (unsigned char)10);
  put(after);
}

/* The bank's byte is place x 16 + value; place 7 is the leftmost digit,
   value 15 a blank. */
static void show(void)
{
  P1 = 0x70 | hh / (unsigned char)10;
  P1 = 0x60 | hh % (unsigned char)10;
  P1 = 0x5F;
  P1 = 0x40 | mm / (unsigned char)10;
  P1 = 0x30 | mm % (unsigned char)10;
  P1 = 0x2F;
  P1 = 0x10 | ss / (unsigned char)10;
  P1 = 0x00 | ss % (unsigned char)10;
  put2(hh, ':');
  put2(mm, ':');
  put2(ss, '\n');
}

void main(void)
{
  unsigned char shown = 0;

  hh = start[0] % 24;
  mm = start[1] % 60;
  ss = start[2] % 60;

  /* Serial mode 1, timer 1 in mode 2 as the baud-rate generator. At 12 MHz
     timer 1 cannot make 9600 baud (TH1 FD gives 10417, 8.5 % off, and
     timer 2, which could, keeps the time); with SMOD set, TH1 F3 gives
     12 MHz / 12 / 13 / 16 = 4808 baud, 0.16 % above 4800, well within what
     a receiver takes. */
  SCON = 0x50;
  PCON |= 0x80; /* SMOD */
  TMOD = 0x20;
  TH1 = 0xF3;
  TL1 = 0xF3;
  TR1 = 1;

  RCAP2H = (65536 - 50000) >> 8; /* timer 2: auto-reload, 50 ms */
  RCAP2L = (65536 - 50000) & 0xFF;
  TH2 = RCAP2H;
  TL2 = RCAP2L;
  T2CON = 0x04; /* TR2 */
  ET2 = 1;
  EA = 1;

  show();
  for (;;) {
    while (seconds == shown)
      ;
    shown++;
    if (++ss == 60) {
      ss = 0;
      if (++mm == 60) {
        mm = 0;
        if (++hh == 24)
          hh = 0;
      }
    }
    show();
  }
}
