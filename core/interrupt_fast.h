// Inline front doors of the interrupt check and the timer routine: when
// nothing is enabled, pending or running they return at once, without a call.
#pragma once

#include "core/interrupt.h"
#include "core/machine.h"

inline void CheckInterruptFast() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  uint8_t ie = r[SFR_IE];
  if (!(ie & 0x80)) {
    m.IntLevel = 0;
    return;
  }
  if ((r[SFR_TCON] & 0x0A) || ((ie & 0x10) && (r[SFR_SCON] & 0x03))) CheckInterrupt();
}

inline void CheckTimerCounterFast(int cycle) {
  const uint8_t* r = m.RAM[AREA_IRAM];
  if (!m.Counter0 && !m.Counter1 && !(r[SFR_TCON] & 0x50)) {
    m.TC0 = (r[SFR_TMOD] & 0x04) ? 1 : 0;
    m.TC1 = (r[SFR_TMOD] & 0x40) ? 1 : 0;
    return;
  }
  CheckTimerCounter(cycle);
}
