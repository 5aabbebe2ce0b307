// sdcc: --stack-auto
/* Built with --stack-auto, so every function keeps its arguments and locals
   on the stack: structures passed by pointer and copied, an array of them
   sorted through a function pointer, and string functions. */
#include <stdlib.h>
#include <string.h>
#include "serial.h"

// Keeps one global table, shelf, which sort reorders in place and show prints in its current
// order. The comparison functions take untyped pointers and cast them back to items. Main sorts by
// value and then by name, and what follows relies on that last order.
struct item {
  char name[8];
  unsigned char qty;
  int price;
};

static struct item shelf[] = {
  {"bolt", 40, 12}, {"nut", 75, 5}, {"gear", 3, 950}, {"spring", 12, 45},
  {"axle", 6, 320}, {"cog", 18, 210}, {"pin", 120, 2},
};
#define N (sizeof shelf / sizeof shelf[0])

static long value(const struct item *it)
{
  // The cast widens before multiplying, since quantity times price can pass the 16-bit int.
  return (long)it->qty * it->price;
}

static int by_value(const void *a, const void *b)
{
  long va = value(a), vb = value(b);
  // Compares instead of subtracting, as a long difference might not fit the int result.
  return va < vb ? -1 : va > vb;
}

static int by_name(const void *a, const void *b)
{
  return strcmp(((const struct item *)a)->name, ((const struct item *)b)->name);
}

static void sort(int (*cmp)(const void *, const void *))
{
  unsigned char i, j;
  struct item t;
  for (i = 1; i < N; i++)
    for (j = i; j > 0 && cmp(&shelf[j - 1], &shelf[j]) > 0; j--) {
      t = shelf[j];
      shelf[j] = shelf[j - 1];
      shelf[j - 1] = t;
    }
}

static void show(const char *title)
{
  unsigned char i;
  printf("%s:", title);
  for (i = 0; i < N; i++)
    printf(" %s=%ld", shelf[i].name, value(&shelf[i]));
  putchar('\n');
}

void main(void)
{
  char line[12];
  static struct item best;
  long total = 0;
  unsigned char i;

  serial_init();
  sort(by_value);
  show("by value");
  sort(by_name);
  show("by name");
  for (i = 0; i < N; i++)
    total += value(&shelf[i]);
  best = shelf[0];
  for (i = 1; i < N; i++)
    if (value(&shelf[i]) > value(&best))
      best = shelf[i];
  strcpy(line, best.name);
  strcat(line, "/");
  // Names take at most 7 characters, so with the slash, two letters and the terminator line needs
  // 11 of its 12 bytes. Here "cog" (18 * 210 = 3780) and "spring" give "cog/sp".
  strncat(line, shelf[N - 1].name, 2);
  printf("total %ld best %s line %s len %u\n", total, best.name, line, (unsigned)strlen(line));
  printf("find %s %s atoi %d\n", strchr(line, '/'), strstr("a cog a gear", "gear"), atoi("-1234") + 1);
  for (;;)
    ;
}
