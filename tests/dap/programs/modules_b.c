/* The second module of modules.c. */
static int count = 20;
int shared;

static int helper(int v)
{
  return v * 2 + count + shared;
}

int twice(int v)
{
  int r = helper(v);
  r += count; /* b stop */
  return r;
}
