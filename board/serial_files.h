// The serial line as files: a log that every byte the program sends is
// written to as it is sent, and an input file whose bytes the program
// receives one at a time, each when its receiver is ready for the next.
#pragma once

#include <string>

// Opens the log (truncated; "-" is standard error) and points the core's
// serial hook at it. Returns false with a message in *err.
bool SerialLogOpen(const std::string& path, std::string* err);

// Opens the input file. Returns false with a message in *err.
bool SerialInOpen(const std::string& path, std::string* err);

// True while the input file has bytes left to give.
extern bool serial_in_open;

// Gives the next byte of the input file to the receiver when the line is in
// mode 1 and RI is clear, as a byte typed in serial mode (F4) is given.
void SerialInFeed();
