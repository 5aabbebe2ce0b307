// Text helpers shared by the C program model's files.
#pragma once

#include <string>
#include <vector>

namespace cprog {

std::vector<std::string> Split(const std::string& s, char sep);
// A whole hexadecimal number of at most 8 digits, without 0x.
bool ParseHex(const std::string& s, unsigned* v);
// A whole decimal number (a sign allowed) of at most 10 characters.
bool ParseInt(const std::string& s, long* v);
std::string BaseName(const std::string& path);

}  // namespace cprog
