// Text helpers of the adapter's messages.
#pragma once

#include <cstdio>
#include <string>

// `v` in upper-case hexadecimal, at least `digits` digits, after `prefix`.
inline std::string HexText(unsigned v, int digits, const char* prefix = "0x") {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, v);
  return buf;
}
