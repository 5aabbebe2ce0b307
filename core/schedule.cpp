// The deferred peripheral work: the marked bytes, catching up.
#include "core/schedule.h"

#include <cstring>
#include <initializer_list>

#include "core/exec_fast.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/peripherals.h"

namespace {
constexpr unsigned SFR_T2MOD = 0xC9, SFR_RCAP2L = 0xCA, SFR_RCAP2H = 0xCB, SFR_TL2 = 0xCC, SFR_TH2 = 0xCD;

// The marks of the board chip, the chip in force until one is selected.
[[maybe_unused]] const bool kMarked = (MarkDeferredBytes(kBoardChip), true);
}  // namespace

void MarkDeferredBytes(const Chip& c) {
  uint8_t* marks = ExecSyncMarks;
  std::memset(marks, 0, sizeof ExecSyncMarks);
  // The counters change while the timers count; the control bytes only at
  // an event (TF0 and TF1 rise in the instruction where a timer overflows,
  // which runs its cycles at once), so reading them needs nothing.
  for (unsigned a : {unsigned(SFR_TL0), unsigned(SFR_TL1), unsigned(SFR_TH0), unsigned(SFR_TH1)})
    marks[a] = kSyncOnRead | kSyncOnWrite;
  for (unsigned a : {unsigned(SFR_TCON), unsigned(SFR_TMOD)}) marks[a] = kSyncOnWrite;
  if (c.datasheet_peripherals) {
    for (unsigned a : {SFR_TL2, SFR_TH2}) marks[a] = kSyncOnRead | kSyncOnWrite;
    // SMOD, the serial port and timer 2's control and reload.
    for (unsigned a : {unsigned(SFR_PCON), unsigned(SFR_SCON), unsigned(SFR_SBUF), unsigned(SFR_T2CON),
                       SFR_T2MOD, SFR_RCAP2L, SFR_RCAP2H})
      marks[a] = kSyncOnWrite;
    marks[SFR_IE] = marks[SFR_IP] = kWroteHold;
    marks[SFR_SBUF] |= kWroteSend;
    // The pins are taken after the instruction (PeripheralsAfter): the
    // deferred cycles run on the pins as last taken. P1's mark follows
    // T2CON (MarkP1Pins) from the next run on.
    marks[SFR_P1] = marks[SFR_P3] = kWrotePins;
  }
  if (c.parity) marks[SFR_PSW] |= kSyncOnRead;
}

void CatchUpDeferred() {
  if (CurrentChip->datasheet_peripherals) {
    PeripheralsCatchUpDeferred();
  } else if (const unsigned n = DeferredCycles()) {
    m.DeferSpan = m.DeferLeft;
    BoardTimersCatchUp(n);
  }
}

void SyncForAccess(bool write) {
  if (CurrentChip->parity) UpdateParity();
  if (CurrentChip->datasheet_peripherals) TakeUnreportedPins();
  CatchUpDeferred();
  if (write) StartDeferral(0);
}
