// sdcc: --model-large
/* The large model: every variable in external RAM, reached through DPTR.
   A linked list on the heap, a matrix product and printf of the results. */
#include <stdlib.h>
#include <string.h>
#include "serial.h"

struct node {
  struct node *next;
  unsigned int key;
};

static struct node *insert(struct node *head, unsigned int key)
{
  struct node *n = malloc(sizeof *n), **p = &head;
  if (!n)
    return head;
  n->key = key;
  while (*p && (*p)->key < key)
    p = &(*p)->next;
  n->next = *p;
  *p = n;
  return head;
}

static int a[6][6], b[6][6], c[6][6];

void main(void)
{
  struct node *list = 0, *n;
  unsigned int k = 7, sum = 0;
  unsigned char i, j, m, len = 0;

  serial_init();
  for (i = 0; i < 20; i++) {
    k = k * 31 + 17;
    list = insert(list, k % 1000);
  }
  printf("list:");
  for (n = list; n; n = n->next, len++) {
    if (len % 4 == 0)
      printf(" %u", n->key);
    sum += n->key;
  }
  printf(" (%u nodes, sum %u)\n", len, sum);
  for (i = 0; i < 6; i++)
    for (j = 0; j < 6; j++) {
      a[i][j] = i * 3 - j;
      b[i][j] = (i + 1) * (j + 2) % 7;
    }
  for (i = 0; i < 6; i++)
    for (j = 0; j < 6; j++)
      for (c[i][j] = 0, m = 0; m < 6; m++)
        c[i][j] += a[i][m] * b[m][j];
  for (i = 0; i < 6; i++)
    printf("%d %d %d %d %d %d\n", c[i][0], c[i][1], c[i][2], c[i][3], c[i][4], c[i][5]);
  for (;;)
    ;
}
