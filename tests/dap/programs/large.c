/* sdcc: --model-large */
/* The large model: globals, parameters and locals in external RAM. */
#include "out.h"

struct rec {
  long id;
  char name[6];
};

struct rec table[3];
int count = -12;

static long scale(struct rec *r, int by)
{
  long v = r->id * by;
  v += count; /* large stop */
  return v;
}

void main(void)
{
  unsigned char k;
  serial_init();
  for (k = 0; k < 3; k++) {
    table[k].id = 1000L * (k + 1);
    table[k].name[0] = 'a' + k;
    table[k].name[1] = 0;
  }
  show_d("count", count);
  show_d("t1.id", table[1].id);
  show_u("t2.name0", table[2].name[0]);
  show_d("scale", scale(&table[2], 7));
  putchar('\n');
  for (;;)
    ;
}
