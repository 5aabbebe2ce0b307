/*
 * Converts between number text and values by plain ASCII tests, independent of the locale. Parsed
 * values wrap at 16 bits, and characters that are no digit count as 0 instead of raising an error.
 * The character classes decide where a token starts and ends, for number_token and GetRange alike.
 */
#include "core/numtext.h"

#include <cstdio>
#include <cstring>

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_xdigit(int c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
static bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool is_punct(int c) {
  return c > ' ' && c < 0x7F && !is_digit(c) && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z');
}
bool is_separator(int c) { return is_space(c) || is_punct(c); }

int integer(const char* string) {
  unsigned sum = 0;
  for (const unsigned char* p = (const unsigned char*)string; *p; ++p) {
    unsigned d = 0;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    // Only the last four digits survive: "12345" gives 0x2345.
    sum = ((sum << 4) + d) & 0xFFFF;
  }
  return int(sum);
}

int btoi(const char* str) {
  unsigned sum = 0;
  for (const char* p = str; *p; ++p) sum = ((sum << 1) | (*p == '1' ? 1u : 0u)) & 0xFFFF;
  return int(sum);
}

// str needs room for the larger of radix and four digits, plus the NUL. Value 10 with radix 4
// gives "000A"; -1 is masked to "FFFF".
void itoh(int value, char* str, int radix) {
  char tmp[8];
  int n = std::snprintf(tmp, sizeof tmp, "%X", unsigned(value) & 0xFFFF);
  int pad = radix > n ? radix - n : 0;
  for (int i = 0; i < pad; ++i) str[i] = '0';
  std::memcpy(str + pad, tmp, size_t(n) + 1);
}

// The remainder keeps its sign, so -1 gives "FFFF", not "FF".
void ctoh(int value, char* str, int radix) { itoh(value % 256, str, radix); }

void itob(unsigned value, char* str, int bite) {
  // Shifting a 32-bit value by 32 or more is undefined, so places above bit 31 print as 0.
  for (int k = bite - 1, i = 0; k >= 0; --k, ++i) str[i] = (k < 32 && ((value >> k) & 1u)) ? '1' : '0';
  str[bite > 0 ? bite : 0] = '\0';
}

int number_token(const char* s, char* tok, int n) {
  int len = 0;
  // A leading letter makes no token: "FF" spans 0, "0FF" spans 3.
  if (is_digit((unsigned char)s[0]))
    while (is_xdigit((unsigned char)s[len])) ++len;
  if (tok && n > 0) {
    int k = len < n - 1 ? len : n - 1;
    std::memcpy(tok, s, size_t(k));
    tok[k] = '\0';
  }
  return len;
}

Range GetRange(const char* line, LetterTest test, void* ctx) {
  Range r{0, 0, 0, false};
  unsigned acc = 0;  // integer() of the token buffer, kept as digits arrive
  size_t n = std::strlen(line);
  size_t p = 0;
  // The whole line is walked: once both numbers are read, later number
  // tokens are stepped over unread, and the letter test still sees the
  // characters outside them.
  while (p < n) {
    if (test && test(line[p], ctx)) {
      r.stopped = true;
      return r;
    }
    if (is_digit((unsigned char)line[p])) {
      while (p < n && is_xdigit((unsigned char)line[p])) {
        unsigned char ch = (unsigned char)line[p];
        // Lower-case a to f belong to the run but add 0, as in integer(): "1a" gives 0x10.
        unsigned d = ch <= '9' ? ch - '0' : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : 0;
        acc = ((acc << 4) + d) & 0xFFFF;
        ++p;
      }
      if (r.c == 0) r.c = 1;
    }
    // A number closes at a separator or the line's end: "10 2F" stores start 0x10 at the space (c
    // = 2), then end 0x2F (c = 3).
    if (r.c > 0 && r.c < 3 && (p >= n || is_separator((unsigned char)line[p]) || p + 1 == n)) {
      if (r.c == 1) {
        r.start = int(acc);
        acc = 0;
        r.c = 2;
      } else if (r.c == 2) {
        r.end = int(acc);
        r.c = 3;
      }
    }
    if (p < n) ++p;
  }
  return r;
}
