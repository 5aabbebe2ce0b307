/* A serial logger: a ring buffer fed by the serial interrupt (register
   bank 1), a timer 0 tick, a state machine on an enum, readings in an
   array of structures, a CRC, a running average, code tables and flags
   (global bits, an sbit and a bit local in weigh()). */
#include "out.h"

#define RING 8

enum state { IDLE, HEADER, BODY, DONE = 9 };

struct reading {
  unsigned char id;
  int value;
  unsigned char raw[3];
};

struct log {
  unsigned char count;
  struct reading r[3];
};

__code const unsigned char crc_table[4] = {0x00, 0x1d, 0x3a, 0x27};
__code const char *const names[3] = {"idle", "head", "body"};

volatile unsigned char ring[RING];
volatile unsigned char head, tail;
volatile unsigned int ticks;
__bit overflow;
__bit seen_header;
__sbit __at(0x90) LED;        /* P1.0 */
__xdata struct log book;
__xdata struct log *const bookp = &book;
unsigned char grid[3][4];
signed char sc_min = -128;
unsigned char uc_max = 0xFF;
signed char sc_neg = -1;
int i_neg = -32768;
long l_neg = -100000L;
float average;
enum state st = IDLE;

void serial_isr(void) __interrupt(4) __using(1)
{
  if (RI) {
    unsigned char next = (head + 1) & (RING - 1);
    RI = 0;
    if (next == tail)
      overflow = 1;
    else {
      ring[head] = SBUF; /* isr store */
      head = next;
    }
  }
}

void tick_isr(void) __interrupt(1)
{
  TH0 = 0xFC;
  ticks++; /* tick */
}

static int get(void)
{
  unsigned char c;
  if (head == tail)
    return -1;
  c = ring[tail];
  tail = (tail + 1) & (RING - 1);
  return c;
}

static unsigned long crc_add(unsigned long crc, unsigned char b)
{
  crc ^= b;
  crc = (crc << 3) ^ crc_table[b & 3];
  return crc; /* crc return */
}

static struct reading *record(__xdata struct log *l, unsigned char id, int value)
{
  struct reading *r = &l->r[l->count];
  r->id = id;
  r->value = value;
  r->raw[0] = id;
  r->raw[1] = value >> 8;
  r->raw[2] = value & 0xFF;
  l->count++;
  return r; /* record return */
}

/* Half a step, with a flag of its own across the calls. */
static signed char weigh(signed char dx)
{
  __bit neg = dx < 0;
  float f = dx * 0.5f;
  show_u("neg", neg);
  show_d("half10", (long)(f * 10));
  putchar('\n');
  return neg ? -1 : 1; /* weigh */
}

void main(void)
{
  unsigned long crc = 0xFFFFFFFFUL;
  unsigned char n = 0;
  unsigned char i, j;
  int c;
  struct reading *last;

  serial_init();
  weigh(-3);
  TMOD = (TMOD & 0xF0) | 0x01;
  TH0 = 0xFC;
  TR0 = 1;
  ES = 1;
  ET0 = 1;
  EA = 1;

  for (i = 0; i < 3; i++)
    for (j = 0; j < 4; j++)
      grid[i][j] = i * 10 + j; /* grid fill */

  while (st != DONE) {
    c = get();
    if (c < 0)
      continue;

    switch (st) {
    case IDLE:
      if (c == '<') {
        st = HEADER;
        seen_header = 1;
      }
      break;
    case HEADER:
      st = BODY;
      n = 0;
      break;
    case BODY:
      if (c == '>') {
        st = DONE;
        break;
      }
      crc = crc_add(crc, c);
      n++;
      average = average + ((float)c - average) / n;
      last = record(bookp, n, (int)c * -3); /* body */
      break;
    default:
      break;
    }
  }
  LED = 1;

  show_x("crc", crc);
  show_u("n", n);
  show_d("avg100", (long)(average * 100));
  show_u("count", book.count);
  show_u("r0.id", book.r[0].id);
  show_d("r0.value", book.r[0].value);
  show_d("r2.value", book.r[2].value);
  show_u("r2.raw1", book.r[2].raw[1]);
  show_u("last.id", last->id);
  show_d("last.value", last->value);
  show_u("grid23", grid[2][3]);
  show_d("sc_min", sc_min);
  show_u("uc_max", uc_max);
  show_d("sc_neg", sc_neg);
  show_d("i_neg", i_neg);
  show_d("l_neg", l_neg);
  show_u("overflow", overflow);
  show_u("seen", seen_header);
  show_u("LED", LED);
  out_s(names[1]);
  putchar('\n');
  i_neg = i_neg + 1; /* report */
  show_d("i_neg", i_neg);
  show_u("uc_max", uc_max);
  putchar('\n');
  EA = 0;
  for (;;)
    ;
}
