#pragma once

#include <cstdint>

void Trace(char* command);
void Step(char* command);
void Go(char* command);
void SetBreak(char* string);
int CheckBreakPoint();
void Report(char* command);
void Reset(char* command);

// The most instructions that one T, P or G carries out (0: no limit). A run
// that reaches it stops as Esc stops it, says so on standard error and
// makes the program's exit status 3.
void SetRunLimit(uint64_t n);

// With the run statistics on, each T, P and G ends with a line on standard
// error: "sim51: G ran N instructions, C machine cycles", the instructions
// it carried out and the machine cycles they took (an interrupt's hardware
// call included), on every step path and both chips. Off, nothing changes.
void SetRunStats(bool on);

// With the stack check on, a push, a call or an interrupt's hardware call
// that takes SP past FF (from FF to 00) stops G, P and T after that step,
// as a breakpoint stops them, with "Stack overflow at PC xxxx": the address
// of the push or call, or the one the interrupt pushed. Off, the runs take
// their steps as they always have.
void SetStackCheck(bool on);
