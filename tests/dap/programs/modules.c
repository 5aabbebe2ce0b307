/* Two modules, each with a file static and a static function of the same
   name; main here, twice() in modules_b.c. */
#include "out.h"

static int count = 10;
extern int shared;
int twice(int v);

static int helper(int v)
{
  return v + count;
}

void main(void)
{
  int r;
  serial_init();
  shared = 5;
  r = twice(helper(1));
  show_d("r", r);
  show_d("count", count);
  putchar('\n');
  for (;;)
    ;
}
