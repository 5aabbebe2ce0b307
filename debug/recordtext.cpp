// Pieces of the symbol files' text records.
#include "debug/recordtext.h"

#include <cctype>
#include <cstdlib>

namespace recordtext {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

bool ParseHex(const std::string& t, unsigned* v) {
  const std::string s = t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0 ? t.substr(2) : t;
  if (s.empty() || s.size() > 8) return false;
  unsigned r = 0;
  for (char c : s) {
    if (!std::isxdigit((unsigned char)c)) return false;
    r = r * 16 + unsigned(std::isdigit((unsigned char)c) ? c - '0' : std::toupper((unsigned char)c) - 'A' + 10);
  }
  *v = r;
  return true;
}

bool ParseInt(const std::string& s, long* v) {
  if (s.empty() || s.size() > 10) return false;
  char* end = nullptr;
  const long r = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0') return false;
  *v = r;
  return true;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace recordtext
