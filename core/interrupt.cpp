// Placeholder until this part lands.
#include "core/interrupt.h"

void CheckInterrupt() {}
void CheckTimerCounter(int) {}
