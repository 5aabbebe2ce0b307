// Peripheral work that a run leaves for later. While the timers (and on the
// 8052 the serial port) would only count, with no flag to raise, no byte to
// finish and no pin to look at for the next m.DeferLeft machine cycles, an
// instruction takes its cycles from them (DeferredCycles(), machine.h)
// instead of running them.
// They are run, all at once, before an instruction reads a byte they would
// have changed or writes one that decides what they do (ExecSyncMarks,
// exec_fast.h), before out-of-line code looks at the machine (the board's
// output pass, the after-step hook, an interrupt's hardware call), in the
// instruction where the next event falls (which then runs as before), and
// when a step or a run returns. On a chip with parity, P too is worked out
// only when PSW is read, or at those same points.
#pragma once

#include "core/chip.h"
#include "core/machine.h"

// Sets ExecSyncMarks for chip `c`: the timer counters (and PSW on a chip
// with parity) as bytes whose read brings the deferred work up to date; the
// counters and every byte that decides what the timers, the serial port and
// the pins do as bytes whose write does, and ends the deferral.
void MarkDeferredBytes(const Chip& c);

// Gives the deferred cycles to the timers (nothing when none wait).
void CatchUpDeferred();

// Brings everything up to date (the deferred cycles, and P on a chip with
// parity) before an instruction's access to a marked byte; with `write`, the
// byte decides what the timers do: the deferral ends (m.DeferLeft 0), and
// the instruction's own cycles run at once after it.
[[gnu::noinline, gnu::cold]] void SyncForAccess(bool write);

// What a step, a run and out-of-line code leave or find: everything up to
// date and no deferral.
inline void SettleDeferred() {
  if (m.DeferSpan || CurrentChip->parity) SyncForAccess(true);
}
