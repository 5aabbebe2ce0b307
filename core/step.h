// One step, by decoding or from the pre-decoded list, and pre-decoding.
#pragma once

#include <cstdint>

#include "core/hooks.h"
#include "core/machine.h"

struct COMPILEDATA;
struct Chip;

// One instruction at PC by decoding it; DoStep takes it from the
// pre-decoded list where that holds one for PC. Both run the step built for
// the chip in force.
int SingleStep();
int DoStep();

// Machine cycles of the steps taken from the pre-decoded list on a chip
// whose clock they do not add to (the board chip's), so that the time a
// run takes is known: ElapsedPeriods() is CLOCK with them added, in the
// same clock units (12 a machine cycle). The steps count them only after
// SetCountPredecodedCycles(true) (a paced run asks for it: the count costs
// a run from the list a little, so other runs go without it).
extern uint64_t PredecodedCycles;
extern bool CountPredecodedCycles;
void SetCountPredecodedCycles(bool on);
inline double ElapsedPeriods() { return m.CLOCK + 12.0 * double(PredecodedCycles); }

// Addresses where a run wants to look after a step: above `last`, or one of
// `at` (an entry above 0xFFFF never matches).
struct StepStops {
  unsigned last;
  unsigned at[3];
};
// Runs up to n steps, each as DoStep, and returns how many ran: fewer when a
// step left PC at a stop address.
unsigned long StepUntil(unsigned long n, const StepStops& s);
// Makes `chip` the chip in force: picks the steps and the opcode timing
// built for it, then resets the machine (which frees the pre-decoded list).
void SelectChip(const Chip& chip);
// Sets AfterStepHook (null removes it) and picks the steps again.
void SetAfterStepHook(void (*hook)());

// The bytes the after-step watch looks at, as one word from its low byte
// up: P0, P1, P2, P3, SCON, TCON, the low byte of the interrupt level, 0.
inline uint64_t StepWatchWord() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  return uint64_t(r[SFR_P0]) | uint64_t(r[SFR_P1]) << 8 | uint64_t(r[SFR_P2]) << 16 |
         uint64_t(r[SFR_P3]) << 24 | uint64_t(r[SFR_SCON]) << 32 | uint64_t(r[SFR_TCON]) << 40 |
         uint64_t(uint8_t(m.IntLevel)) << 48;
}
inline bool StepWatchChanged() { return StepWatchWord() != AfterStepWatch.was; }
// Builds the pre-decoded list for ROM addresses start..end (unsigned, and
// below ROMSIZE); PC is left as it was. Returns false when memory ran out
// (CompileFlag is then 0), else true with CompileFlag 1.
bool CompileRange(unsigned start, unsigned end);
void FreeCompileList();

// The node of the pre-decoded list for an address (the first node whose pc
// equals it, as a walk from CompileData0 finds it), in constant time; null
// when there is none. Whether the list is in force is CompileFlag's matter.
COMPILEDATA* CompiledNodeAt(unsigned pc);

// Allocates one node of the pre-decoded list (nodes are released with
// delete); returns null when memory runs out. Replaceable, so that running
// out of memory can be tried.
extern COMPILEDATA* (*CompileNodeAlloc)();
