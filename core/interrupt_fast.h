// Inline front doors of the interrupt check and the timer routine: when
// nothing is enabled, pending or running they return at once, without a call.
#pragma once

#include "core/interrupt.h"
#include "core/machine.h"

// Whether the interrupt check has something to look at; when not, it does
// here what the check would do (no level while EA is clear).
inline bool InterruptCheckDue() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  uint8_t ie = r[SFR_IE];
  if (!(ie & 0x80)) {
    m.IntLevel = 0;
    return false;
  }
  return (r[SFR_TCON] & 0x0A) || ((ie & 0x10) && (r[SFR_SCON] & 0x03));
}

inline void CheckInterruptFast() {
  if (InterruptCheckDue()) CheckInterrupt();
}

// Whether the timer routine has something to do; when not, it does here
// what the routine would (the counter inputs' modes from TMOD).
inline bool TimerCheckDue() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  if (!m.Counter0 && !m.Counter1 && !(r[SFR_TCON] & 0x50)) {
    m.TC0 = (r[SFR_TMOD] & 0x04) ? 1 : 0;
    m.TC1 = (r[SFR_TMOD] & 0x40) ? 1 : 0;
    return false;
  }
  return true;
}

inline void CheckTimerCounterFast(int cycle) {
  if (TimerCheckDue()) CheckTimerCounter(cycle);
}
