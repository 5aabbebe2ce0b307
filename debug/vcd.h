// A Value Change Dump (IEEE 1364) of a run: the ports P0-P3 as buses and as
// bits, the byte sent on the serial line, TI and RI, the interrupt level and
// the timer overflow flags TF0 and TF1, timed by the simulated oscillator.
// Values are written only when they change, through a buffer; nothing is
// looked at per instruction unless the dump is open.
#pragma once

#include <string>

// Opens FILE, writes the header and the start values, and has every
// instruction from now on looked at. The time counts machine cycles of 12
// oscillator periods at `mhz` MHz, from 0 at the start, in picoseconds.
// False, with the reason in *err, when the file cannot be written.
bool VcdStart(const std::string& path, double mhz, std::string* err);

// Writes the end time and what is buffered and closes the file (done at
// exit too). False when a write failed.
bool VcdFinish();
