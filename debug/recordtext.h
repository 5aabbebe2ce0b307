// Pieces of the symbol files' text records, for their readers.
#pragma once

#include <string>
#include <vector>

namespace recordtext {

// The parts of s between the separators (an empty part where two meet).
std::vector<std::string> Split(const std::string& s, char sep);
// A whole hexadecimal number of at most 8 digits, 0x before them allowed.
bool ParseHex(const std::string& s, unsigned* v);
// A whole decimal number (a sign allowed) of at most 10 characters.
bool ParseInt(const std::string& s, long* v);
// The last part of a path.
std::string BaseName(const std::string& path);

}  // namespace recordtext
