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

// Machine cycles that instructions can leave to the timer routine for later
// (BoardTimersCatchUp gives them at once, to the same registers): fewer
// than the cycles to the first overflow of a running timer whose TF is
// clear (mode 3 keeps its count apart and never overflows), and sets
// m.DeferTicks to the most cycles one instruction may count that way (a
// timer in mode 2 past its overflow: its period). 0 when the routine reads
// keys (a gate or counter input in TMOD), when a timer's run state is not
// yet as TCON says, or when the board's output pass looks after every
// instruction or watches a timer register.
unsigned BoardTimersQuietCycles();
void BoardTimersCatchUp(unsigned cycles);
