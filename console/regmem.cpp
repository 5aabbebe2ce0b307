// Register display and the memory commands: D (dump), E (edit bytes),
// M (set a register), B (binary display) and LIST (the instruction table).
//
// Every memory access goes through MemRead/MemWrite: addresses from the end
// of an area up read as 0 and take no writes.
#include "console/regmem.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/console.h"
#include "board/output.h"
#include "console/disasm.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "core/table.h"

RegMemState rm;

namespace {

constexpr int kLineSize = 80;
constexpr int kSearchedNames = 25;  // IRampos rows that M knows (PCON is not one)

void upper(char* s) {
  for (; *s; ++s) *s = char(std::toupper((unsigned char)*s));
}

// The number token at the first decimal digit from s on (empty when none).
void token_from(const char* s, char* tok, int n) {
  while (*s && !is_digit((unsigned char)*s)) ++s;
  number_token(s, tok, n);
}

void put_label(unsigned a) {
  char hex[8];
  char buf[16];
  itoh(int(a & 0xFFFF), hex, 4);
  std::snprintf(buf, sizeof buf, "\n%s:", hex);
  put_string(buf);
}

struct DumpScan {
  int area;
};

// Letter test of the D scan: I internal RAM, P program memory, R the
// register display (which ends the command).
bool dump_letter(char c, void* ctx) {
  auto* d = static_cast<DumpScan*>(ctx);
  if (c == 'I') {
    d->area = AREA_IRAM;
  } else if (c == 'P') {
    d->area = AREA_ROM;
  } else if (c == 'R') {
    DisplayRegister();
    DisplayCommand(m.PC, 18);
    return true;
  }
  return false;
}

// Dumps area bytes start..end in rows of 16; returns the address after the
// last one.
unsigned dump_bytes(int area, unsigned start, unsigned end) {
  put_label(start);
  // The address runs in a wider integer so that a dump ending at FFFF ends.
  unsigned a = start;
  while (a <= end) {
    int y = console_row();
    char hex[8];
    char buf[16];
    uint8_t v = MemRead(area, a);
    ctoh(v, hex, 2);
    std::snprintf(buf, sizeof buf, "%s ", hex);
    gotopos(int(a % 16) * 3 + 8, y);
    put_string(buf);
    buf[0] = (v >= 0x20 && v <= 0x7E) ? char(v) : '.';
    buf[1] = '\0';
    gotopos(60 + int(a % 16), y);
    put_string(buf);
    ++a;
    if (a % 16 == 0) put_label(a);
  }
  return a;
}

}  // namespace

void DisplayRegister() {
  put_string("\n A   B   R0  R1  R2  R3  R4  R5  R6  R7  IE  IP  TCON  SP  PC  PSW");
  put_string("\n --  --  --  --  --  --  --  --  --  --  --  --  ----  -- ---- --------");
  char r[14][8];
  const unsigned bank = unsigned(m.BANK & 3) * 8;
  ctoh(IRAM(SFR_ACC), r[0], 2);
  ctoh(IRAM(SFR_B), r[1], 2);
  for (unsigned i = 0; i < 8; ++i) ctoh(IRAM(bank + i), r[2 + i], 2);
  ctoh(IRAM(SFR_IE), r[10], 2);
  ctoh(IRAM(SFR_IP), r[11], 2);
  ctoh(IRAM(SFR_TCON), r[12], 2);
  ctoh(IRAM(SFR_SP), r[13], 2);
  char pc[8];
  char psw[12];
  itoh(int(m.PC & 0xFFFF), pc, 4);
  itob(IRAM(SFR_PSW), psw, 8);
  char line[160];
  std::snprintf(line, sizeof line,
                "\n %s  %s  %s  %s  %s  %s  %s  %s  %s  %s  %s  %s   %s   %s %s %s   ", r[0],
                r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13],
                pc, psw);
  put_string(line);
}

void DumpRom(char* command) {
  DumpScan scan{AREA_XRAM};
  Range r = GetRange(command, dump_letter, &scan);
  if (r.stopped) return;

  unsigned start;
  unsigned end;
  if (r.c == 0) {
    start = rm.dsa & 0xFFFF;
    end = (start + 0x7F) & 0xFFFF;
  } else {
    start = unsigned(r.start) & 0xFFFF;
    end = unsigned(r.end) & 0xFFFF;
    if (r.c == 2 || end == 0) end = (start + 0x7F) & 0xFFFF;
  }
  if (scan.area == AREA_IRAM) {
    start = 0;
    end = 0xFF;
  }
  if (start > end) {
    put_string("Error !");
    return;
  }

  unsigned next = dump_bytes(scan.area, start, end);
  // Internal RAM 80-FF as @Ri reaches it, where it is apart from the SFRs.
  if (scan.area == AREA_IRAM && CurrentChip->internal_indirect) dump_bytes(AREA_IRAM, 0x180, 0x1FF);
  rm.dsa = next & 0xFFFF;
}

void ModifyMemory(char* string) {
  if (std::strlen(string) <= 1) return;
  int area = string[1] == 'I' ? AREA_IRAM : string[1] == 'P' ? AREA_ROM : AREA_XRAM;
  char tok[kLineSize];
  token_from(string + 1, tok, sizeof tok);
  unsigned addr = unsigned(integer(tok));
  for (;;) {
    char hex_a[8];
    char hex_v[8];
    char buf[32];
    itoh(int(addr), hex_a, 4);
    ctoh(MemRead(area, addr), hex_v, 2);
    std::snprintf(buf, sizeof buf, "\n%s %s : ", hex_a, hex_v);
    put_string(buf);
    char ans[kLineSize] = "";
    getstring(ans);
    if (ans[0] == '\0') break;
    upper(ans);
    MemWrite(area, addr, uint8_t(integer(ans) & 0xFF));
    DrawOutput(0);
    addr = (addr + 1) & 0xFFFF;
  }
}

void ModifyRegister(char* string) {
  size_t n = std::strlen(string);
  if (n <= 1) return;

  // The value: the first number after the first space from the second
  // character on.
  const char* p = string + 1;
  while (*p && *p != ' ') ++p;
  char tok[kLineSize];
  token_from(p, tok, sizeof tok);
  if (tok[0] == '\0') {
    put_string("\nError Command ! \n M[] [value] ");
    return;
  }
  const int value = integer(tok);
  const uint8_t low = uint8_t(value & 0xFF);
  char buf[64];

  size_t q = 1;
  while (string[q] == ' ') ++q;
  const char c1 = q + 1 < n ? string[q + 1] : '\0';
  const char c2 = q + 2 < n ? string[q + 2] : '\0';
  if (c1 == ' ' || c2 == ' ') {
    if (string[q] == 'A') {
      IRAM(SFR_ACC) = low;
      std::snprintf(buf, sizeof buf, "\nACC= %x", unsigned(value));
      put_string(buf);
    } else if (string[q] == 'B') {
      std::snprintf(buf, sizeof buf, "\nBCC= %x", unsigned(value));
      put_string(buf);
      IRAM(SFR_B) = low;
    } else if (string[q] == 'P' && c1 == 'C') {
      std::snprintf(buf, sizeof buf, "\nPC= %x", unsigned(value));
      put_string(buf);
      m.PC = unsigned(value) & 0xFFFF;
    }
  }

  // The register name: from the first upper-case letter up to a space.
  const char* s = string + q;
  while (*s && !(*s >= 'A' && *s <= 'Z')) ++s;
  char name[kLineSize];
  size_t len = 0;
  while (s[len] && s[len] != ' ' && len + 1 < sizeof name) {
    name[len] = s[len];
    ++len;
  }
  name[len] = '\0';
  if (len == 0) return;
  for (int i = 0; i < kSearchedNames; ++i) {
    if (std::strcmp(IRampos[i].name, name) != 0) continue;
    IRAM(unsigned(IRampos[i].pos)) = low;
    // The name arrays end in a NUL: the precision only tells the compiler so.
    std::snprintf(buf, sizeof buf, "\n%.*s= %x", int(sizeof IRampos[i].name), IRampos[i].name, unsigned(value));
    put_string(buf);
    DrawOutput(0);
  }
}

void Binery(char* command) {
  if (std::strlen(command) <= 1) return;
  // The whole token is kept (a line holds at most 70 characters).
  char tok[kLineSize];
  token_from(command + 1, tok, sizeof tok);
  char bits[12];
  itob(unsigned(integer(tok)), bits, 8);
  char buf[kLineSize + 24];
  std::snprintf(buf, sizeof buf, "%s : %s ", tok, bits);
  put_string(buf);
}

void LIST() {
  char buf[64];
  for (int i = 0; i <= 104; ++i) {
    std::snprintf(buf, sizeof buf, "\n%.*s %.*s", int(sizeof Command[i].name), Command[i].name,
                  int(sizeof Command[i].code), Command[i].code);
    put_string(buf);
  }
}
