// The line assembler: the A command reads one instruction a line and stores
// its bytes in program memory. A line is matched by its shape against the
// syntax column of the instruction table and encoded by filling the row's bit
// pattern with the numbers typed in the line.
#include "console/assembler.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/hex_io.h"
#include "core/chip.h"
#include "core/decoder.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "core/table.h"

namespace {

constexpr int kSfrRows = 25;   // rows 0..24 of IRampos take part
constexpr int kMaxNumbers = 5;  // numbers kept from one line

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Rows of the bit name table that the assembler searches.
int bit_rows() {
  constexpr int n = int(sizeof BitAddress / sizeof BitAddress[0]);
  return m.NUM1 < unsigned(n) ? int(m.NUM1) : n;
}

// True when a bit name longer than `len` begins at `p`: the register name
// that also begins there is only the head of the bit name (IE of IE0, IE1).
bool bit_name_starts(const char* p, size_t len) {
  for (int i = 0; i < bit_rows(); ++i) {
    size_t n = std::strlen(BitAddress[i].name);
    if (n > len && std::strncmp(p, BitAddress[i].name, n) == 0) return true;
  }
  return false;
}

// Replaces op[from, to) by the bit or byte address `value` as 3 hex digits.
void replace(char* op, size_t from, size_t to, int value) {
  char num[8];
  ctoh(value, num, 3);
  std::string s(op, from);
  s += num;
  s += op + to;
  std::memcpy(op, s.c_str(), s.size() + 1);
}

// Digit value of the character that follows a period; nothing after the
// period reads as bit 0.
int bit_number(const char* period) { return period[1] ? period[1] - '0' : 0; }

// End of the text that a bit character ends: the character after the period,
// or the period itself when it ends the line.
size_t after_bit(const char* op, const char* period) {
  return size_t(period - op) + (period[1] ? 2 : 1);
}

}  // namespace

void CutSpace(char* string) {
  const char* src = string;
  while (*src == ' ' || *src == '\t') ++src;
  char* dst = string;
  bool space_kept = false;
  for (; *src; ++src) {
    unsigned char c = (unsigned char)*src;
    if (c == '\t') c = ' ';
    if (c >= 0x21 && c <= 0x7E) {
      *dst++ = char(c);
      space_kept = false;
    } else if (c == ' ') {
      if (!space_kept) *dst++ = ' ';
      space_kept = true;
    }
  }
  *dst = '\0';
}

// The line can grow by two characters (a one-letter name becomes three
// digits); callers leave that room after the text.
int ChangeCommand(char* string) {
  char* op = std::strchr(string, ' ');
  if (!op) return 0;

  // 1. Anything with AB in its operands (MUL AB, DIV AB) is left alone.
  if (std::strstr(op, "AB")) return 0;

  const char* period = std::strchr(op, '.');

  // 2. Register bit: a register name followed by a period.
  for (int i = 0; i < kSfrRows; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%s.", IRampos[i].name);
    const char* at = std::strstr(op, key);
    if (!at) continue;
    if (IRampos[i].direct != 1) return 1;
    // The bit number is the character after the first period of the
    // operands; the text replaced ends with the bit character of this name.
    const char* own = at + std::strlen(key) - 1;
    int bit = (IRampos[i].pos & ~7) + bit_number(period);
    replace(op, size_t(at - op), after_bit(op, own), bit);
    return 0;
  }

  // 3. Register name, at its first occurrence after a space or a comma.
  for (int i = 0; i < kSfrRows; ++i) {
    const char* name = IRampos[i].name;
    size_t len = std::strlen(name);
    const char* at = std::strstr(op, name);
    if (!at || at == op || (at[-1] != ' ' && at[-1] != ',')) continue;
    if (bit_name_starts(at, len)) continue;
    replace(op, size_t(at - op), size_t(at - op) + len, IRampos[i].pos);
    return 0;
  }

  // 4. Bit name, by the same rule.
  for (int i = 0; i < bit_rows(); ++i) {
    const char* name = BitAddress[i].name;
    size_t len = std::strlen(name);
    if (len == 0) continue;
    const char* at = std::strstr(op, name);
    if (!at || at == op || (at[-1] != ' ' && at[-1] != ',')) continue;
    replace(op, size_t(at - op), size_t(at - op) + len, BitAddress[i].pos);
    return 0;
  }

  // 5. Numeric bit: byte.bit with the byte a bit-addressable register or
  // one of the bytes 20..2F.
  if (period) {
    const char* begin = period;
    while (begin > op && is_xdigit((unsigned char)begin[-1])) --begin;
    std::string digits(begin, period);
    int byte = integer(digits.c_str());
    int bit = bit_number(period);
    int address = -1;
    if (byte >= 0x80) {
      for (int i = 0; i < kSfrRows; ++i)
        if (IRampos[i].pos == byte && IRampos[i].direct == 1) address = byte + bit;
    }
    if (address < 0) {
      if (byte >= 0x20 && byte <= 0x2F) address = (byte - 0x20) * 8 + bit;
      else return 1;
    }
    replace(op, size_t(begin - op), after_bit(op, period), address);
    return 0;
  }

  // 6. Nothing symbolic.
  return 0;
}

void CutCommand(const char* str1, char* str2) {
  for (; *str1; ++str1)
    if (!is_lower(*str1)) *str2++ = *str1;
  *str2 = '\0';
}

// The shape of a line: numbers removed, the characters that can stand in a
// syntax kept, everything else dropped.
static std::string Shape(const char* line) {
  std::string shape;
  for (const char* p = line; *p; ++p) {
    if (is_digit((unsigned char)*p))
      while (is_xdigit((unsigned char)*p)) ++p;
    char c = *p;
    if (!c) break;
    if (is_upper(c) || std::strchr(" ,#@\\+/", c)) shape += c;
  }
  return shape;
}

int FindAsmRow(const char* line) {
  std::string shape = Shape(line);
  char stripped[sizeof Command[0].name];
  for (int i = 0; i < NUM_COMMANDS; ++i) {
    CutCommand(Command[i].name, stripped);
    if (shape == stripped) return i;
    if (i == ROW_DB && shape.find(stripped) != std::string::npos) return i;
  }
  return -1;
}

bool AssemblyCommand(char* string, unsigned sa, int index) {
  if (index < 0 || index >= NUM_COMMANDS) return true;

  // The numbers of the line: a decimal digit, then hex digits and periods.
  int numbers[kMaxNumbers] = {};
  int count = 0;
  for (const char* p = string; *p;) {
    if (!is_digit((unsigned char)*p)) {
      ++p;
      continue;
    }
    std::string token;
    while (is_xdigit((unsigned char)*p) || *p == '.') token += *p++;
    if (count < kMaxNumbers) numbers[count++] = integer(token.c_str());
  }

  const COMMAND& row = Command[index];
  if (index == ROW_DB) {
    MemWrite(AREA_ROM, sa, uint8_t(numbers[0] & 0xFF));
    return true;
  }

  char code[sizeof row.code];
  std::memcpy(code, row.code, sizeof code);
  int k = 0;
  for (const char* n = row.name; *n; ++n) {
    char letter = *n;
    if (!is_lower(letter)) continue;
    int value = k < kMaxNumbers ? numbers[k] : 0;
    ++k;
    int width = 0;
    for (const char* c = code; *c; ++c) width += (*c == letter);
    if (width == 0) continue;
    if (letter == 'p') value -= int(sa) + row.byte;
    // The 11 bits of AJMP/ACALL: on the board chip they are the target (its
    // low bits, unchecked); where the chip keeps the jump in the page of the
    // next instruction, a target outside that page cannot be encoded.
    if (letter == 'l' && width == 11 && CurrentChip->jump_in_page &&
        LongOperandTarget(index, sa, unsigned(value) & 0x7FF) != unsigned(value))
      return false;
    char bits[24];
    itob(unsigned(value), bits, width);
    int b = 0;
    for (char* c = code; *c; ++c)
      if (*c == letter) *c = bits[b++];
  }

  for (int j = 0; j < row.byte; ++j) {
    char group[9];
    std::memcpy(group, code + 8 * j, 8);
    group[8] = '\0';
    MemWrite(AREA_ROM, sa + unsigned(j), uint8_t(btoi(group)));
  }
  return true;
}

void Assembly(char* command) {
  Range r = GetRange(command);
  unsigned address = r.c == 0 ? (m.PC & 0xFFFF) : unsigned(r.start);

  // Room for the 70 characters of the line editor and for the two more that
  // a symbolic operand can grow by.
  char line[160];
  char text[16];
  for (;;) {
    char addr[8];
    itoh(int(address), addr, 4);
    std::snprintf(text, sizeof text, "\n%s :   ", addr);
    cmdio.put(text);
    std::memset(line, 0, sizeof line);
    cmdio.get(line);
    line[80] = '\0';
    CutSpace(line);
    char* s = line;
    while (*s == ' ') ++s;
    if (!*s) return;
    std::memmove(line, s, std::strlen(s) + 1);

    for (char* p = line; *p; ++p)
      if (is_lower(*p)) *p = char(*p - 'a' + 'A');

    if (ChangeCommand(line)) {
      cmdio.put("\n Error Code");
      continue;
    }
    int row = FindAsmRow(line);
    if (row < 0) {
      cmdio.put("\n Error Code");
      continue;
    }
    if (std::strcmp(line, Command[row].name) == 0) {
      MemWrite(AREA_ROM, address, uint8_t(btoi(Command[row].code)));
      address = (address + 1) & 0xFFFF;
    } else if (AssemblyCommand(line, address, row)) {
      address = (address + unsigned(Command[row].byte)) & 0xFFFF;
    } else {
      cmdio.put("\n Error Code");
    }
  }
}
