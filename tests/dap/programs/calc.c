/* sdcc: --model-large --stack-auto */
/* A calculator in two modules, in the large model with reentrant
   functions: a recursive evaluation with its locals on the stack, a
   structure passed and returned by pointer, a matrix and long
   negatives; the second module (calc_b.c) holds the matrix code. */
#include "out.h"

struct frac {
  long num;
  int den;
  signed char sign;
};

extern int mat[2][3];
extern int mat_sum(unsigned char rows);
extern struct frac *scale(struct frac *f, int by);

struct frac half = {1, 2, 1};

static long power(int base, unsigned char exp)
{
  long below;
  if (exp == 0)
    return 1;
  below = power(base, exp - 1); /* recurse */
  return below * base;
}

void main(void)
{
  long p;
  int total;
  struct frac *fp;
  serial_init();
  p = power(-3, 5);
  show_d("p", p);
  total = mat_sum(2);
  show_d("total", total);
  fp = scale(&half, -7);
  show_d("num", fp->num);
  show_d("den", fp->den);
  show_d("sign", fp->sign);
  show_d("mat12", mat[1][2]);
  putchar('\n');
  total = total * 2; /* calc done */
  show_d("total", total);
  show_d("num", half.num);
  putchar('\n');
}
