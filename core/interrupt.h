// External and serial interrupts, and the timer routine.
#pragma once

// The interrupt level (m.IntLevel) after RETI: a routine of either
// priority alone ends to none, a high-priority one over a low one ends to the
// low one.
inline int LevelAfterReti(int level) {
  if (level == 1 || level == 2) return 0;
  return level > 2 ? 1 : level;
}

void CheckInterrupt();
void CheckTimerCounter(int cycle);
