// The few places where the core reaches the board and the keyboard. The
// application points these at the board's output pass and at the platform's
// key peek; left null, they do nothing (so the core runs and is tested alone).
#pragma once

#include <cstdint>

// Called after every executed instruction with flag 0 (before CheckInterrupt),
// unless the watch below tells that the call would find nothing to do.
extern void (*DrawOutputHook)(int flag);

// The bytes that the output hook's last call read, with their values. While
// `armed`, the hook is called only after an instruction that left one of
// them with another value; the hook arms the watch when nothing else than
// these bytes can change what it does, and disarms it otherwise. The
// machine's reset disarms it. What the hook itself writes to a watched byte
// it keeps in `was` (or it disarms the watch): a run of steps looks at the
// watched bytes only after an instruction that wrote one of them, or after
// the interrupt and timer checks ran.
// The first kFixed entries are always looked at (so the test needs no
// count for them): while armed, those from n up point at a byte that never
// changes, with its value.
struct ByteWatch {
  static constexpr int kMax = 16;
  static constexpr int kFixed = 6;
  const uint8_t* at[kMax];
  uint8_t was[kMax];
  int n;
  bool armed;
};
extern ByteWatch DrawOutputWatch;

inline bool WatchedByteChanged() {
  const ByteWatch& w = DrawOutputWatch;
  if (!w.armed) return true;
  for (int i = 0; i < ByteWatch::kFixed; ++i)
    if (*w.at[i] != w.was[i]) return true;
  for (int i = ByteWatch::kFixed; i < w.n; ++i)
    if (*w.at[i] != w.was[i]) return true;
  return false;
}

// Character of the key waiting in the keyboard queue, without removing it;
// -1 when no key waits. Used by the timer routine's gate and counter inputs.
extern int (*WaitingKeyHook)();

// How many keys have been taken out of the keyboard queue so far; with
// WaitingKeyHook it tells a key that waits from the next one of the same
// character, so that the timer routine counts each waiting key once.
extern unsigned (*KeysTakenHook)();

// Called with each byte the program sends through the serial port, as it is
// sent (the board's serial view, a serial log). Left null, nothing is told.
extern void (*SerialSentHook)(int byte);

// The after-step observation (a waveform recorder). The steps are chosen
// once: set the hook through SetAfterStepHook (step.h), which picks steps
// that, after every instruction and its timers and interrupt check, add its
// machine cycles to `cycles` and call the hook when the watched bytes
// (StepWatchWord, step.h) differ from `was`. The hook keeps `was` up to
// date; setting its top byte has the next step call it. The steps chosen
// while the hook is null look at none of this.
struct StepWatch {
  unsigned long long cycles;
  uint64_t was;
};
extern StepWatch AfterStepWatch;
extern void (*AfterStepHook)();
