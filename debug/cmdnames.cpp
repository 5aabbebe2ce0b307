#include "debug/cmdnames.h"

#include <cctype>
#include <cstdio>

namespace {

bool word_char(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

}  // namespace

bool NamesToAddresses(const std::string& line, const SymbolTable& symbols, std::string* out,
                      std::string* unknown) {
  out->clear();
  if (line.empty()) return true;
  *out += line[0];
  size_t i = 1;
  while (i < line.size()) {
    if (!word_char(line[i])) {
      *out += line[i++];
      continue;
    }
    size_t j = i;
    while (j < line.size() && word_char(line[j])) ++j;
    const std::string word = line.substr(i, j - i);
    i = j;
    if (std::isdigit((unsigned char)word[0]) || word == "PRN") {
      *out += word;
      continue;
    }
    if (const Symbol* s = symbols.Find(word)) {
      char num[8];
      std::snprintf(num, sizeof num, "0%04X", s->addr & 0xFFFF);
      *out += num;
      continue;
    }
    if (word[0] == '_') {
      *unknown = word;
      return false;
    }
    *out += word;
  }
  return true;
}
