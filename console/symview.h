// What the listing and the run commands show of a program's symbols and C
// source lines. With no symbols loaded each of these prints nothing.
#pragma once

#include <string>

// Before the instruction at `addr` in a U listing: a line per code label
// ("_main:"), then a line per C source line that begins there. With
// `printer` the lines go to the printer too; false when it did not take them.
bool PutLabelLines(unsigned addr, bool printer);
// The C source lines that begin at `addr` (the run commands' display).
void PutCLines(unsigned addr);
// After GetCommand filled the operand registers for `row` at `pos`: the
// names of the code address it jumps to or calls (the address its text
// shows) and of its direct RAM operands, as "; _delay" (empty when none has
// a name).
std::string OperandNames(int row, unsigned pos);
// The function that holds `pc`, as "<_main+5>" (empty when none).
std::string FunctionOf(unsigned pc);
// Writes `text` on the current console line, cut so that it does not wrap.
void PutOnLine(const std::string& text);

// True when a P at `pc` steps a whole C line: a C line with known text
// begins there and a function holds it, whose range goes to *start, *last.
bool AtCLine(unsigned pc, unsigned* start, unsigned* last);
// True when the step that brought the PC here ends a C line step begun in
// the function [start, last] with stack pointer `sp0`: the PC is at the
// start of a C line of that function at the same or an outer call depth,
// or the function has returned.
bool EndsCLineStep(unsigned pc, unsigned sp, unsigned start, unsigned last, unsigned sp0);
