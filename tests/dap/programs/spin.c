/* A loop that never ends, with interrupts on: only a pause stops it. */
#include <8052.h>

volatile unsigned long turns;

void main(void)
{
  EA = 1;
  for (;;)
    turns++; /* spin */
}
