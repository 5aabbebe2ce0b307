/* The second module of calc.c: the matrix and the scaling. */
struct frac {
  long num;
  int den;
  signed char sign;
};

int mat[2][3] = {{1, -20, 300}, {-4000, 5, -6}};

int mat_sum(unsigned char rows)
{
  unsigned char r, c;
  int s = 0;
  for (r = 0; r < rows; r++)
    for (c = 0; c < 3; c++)
      s += mat[r][c]; /* sum */
  return s;
}

struct frac *scale(struct frac *f, int by)
{
  f->num = f->num * by;
  if (by < 0)
    f->sign = -f->sign;
  return f; /* scaled */
}
