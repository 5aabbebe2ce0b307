// Recognising an instruction in ROM, its operands and its text.
//
// The row search over bit texts is the definition of which row a byte is;
// OpcodeRow caches its answer for all 256 bytes so that the step never
// repeats it. GetCommand builds the operands and the text from the row's
// name and code; DecodeOperands gives the executor the same operands straight
// from the bytes, by each row's operand layout.
#include "core/decoder.h"

#include <cstdio>
#include <cstring>

#include "core/chip.h"
#include "core/decode_fast.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "core/table.h"

int FindCommandOPcode(int row, char* out) {
  if (row < 0 || row >= NUM_COMMANDS) {
    out[0] = '\0';
    return 0;
  }
  const char* code = Command[row].code;
  int lead = 0;
  bool seen_fixed = false;
  int n = 0;
  for (const char* p = code; *p; ++p) {
    if (*p == '0' || *p == '1') {
      out[n++] = *p;
      seen_fixed = true;
    } else if (!seen_fixed) {
      ++lead;
    }
  }
  out[n] = '\0';
  return lead;
}

int IsEqual(const char* str1, const char* str2, int i) {
  const char* hit = std::strstr(str1, str2);
  if (!hit || hit - str1 != i) return 0;
  return std::strcmp(str1, str2) == 0 ? 1 : 2;
}

int SearchRow(unsigned char byte) {
  char bits[9];
  char fixed[25];
  itob(byte, bits, 8);
  int found = -1;
  for (int r = 0; r < NUM_COMMANDS; ++r) {
    int lead = FindCommandOPcode(r, fixed);
    int eq = IsEqual(bits, fixed, lead);
    if (eq == 1) return r;
    if (eq == 2) found = r;
  }
  return found;
}

signed char OpcodeRow[256];
OpInfo OpTable[256];
OpInfo RowInfo[NUM_COMMANDS + 1];
static bool tables_built = false;

void BuildOpcodeTable() {
  RowInfo[0] = OpInfo{-1, 1, F_NONE, 0, 0};
  for (int r = 0; r < NUM_COMMANDS; ++r) {
    const COMMAND& c = Command[r];
    RowInfo[r + 1] = OpInfo{int8_t(r), uint8_t(c.byte), kRowFormat[r], uint8_t(c.time / 12), c.time};
  }
  // The chip's own instruction times.
  for (const RowTime* t = CurrentChip->times; t->row >= 0; ++t) {
    RowInfo[t->row + 1].time = t->time;
    RowInfo[t->row + 1].ticks = uint8_t(t->time / 12);
  }
  for (int b = 0; b < 256; ++b) {
    const int row = SearchRow((unsigned char)b);
    OpcodeRow[b] = (signed char)row;
    OpTable[b] = RowInfo[row + 1];
  }
  tables_built = true;
}

namespace {
// The instruction table is constant-initialized, so the opcode table can be
// built before main() and before any other part asks for a row.
struct OpcodeTableInit {
  OpcodeTableInit() { BuildOpcodeTable(); }
} opcode_table_init;
}  // namespace

int FindRow(unsigned addr) {
  if (!tables_built) BuildOpcodeTable();  // asked for before start-up ran
  return OpcodeRow[MemRead(AREA_ROM, addr)];
}

void DecodeOperands(int row, unsigned pos) {
  if (row < 0 || row >= NUM_COMMANDS) return;
  uint8_t b0, b1, b2;
  FetchBytes(pos, b0, b1, b2);
  DecodeFormat(kRowFormat[row], pos, b0, b1, b2);
}

// Name of the SFR at a direct address, searching the rows that the
// instruction text uses (PCON stays a number).
static const char* SfrName(unsigned v) {
  for (int r = 0; r <= 24; ++r)
    if (unsigned(IRampos[r].pos) == v) return IRampos[r].name;
  return nullptr;
}

static void Upper(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}

unsigned LongOperandTarget(int row, unsigned pos, unsigned field) {
  if (row < 0 || row >= NUM_COMMANDS || kRowFormat[row] != F_L11) return field;
  return PageJumpTarget(*CurrentChip, (pos + 2) & 0xFFFF, field);
}

void GetCommand(int row, unsigned pos, char* str) {
  str[0] = '\0';
  if (row < 0 || row >= NUM_COMMANDS) return;
  const COMMAND& cmd = Command[row];
  char bits[25];
  for (int k = 0; k < cmd.byte; ++k) itob(MemRead(AREA_ROM, pos + unsigned(k)), bits + 8 * k, 8);

  char* out = str;
  for (const char* p = cmd.name; *p; ++p) {
    char letter = *p;
    if (letter < 'a' || letter > 'z') {
      *out++ = letter;
      continue;
    }
    char field[17];
    int nf = 0;
    for (int k = 0; cmd.code[k] && nf < 16; ++k)
      if (cmd.code[k] == letter) field[nf++] = bits[k];
    field[nf] = '\0';
    unsigned v = unsigned(btoi(field));

    char text[64];
    std::snprintf(text, sizeof text, "%x", v);
    switch (letter) {
      case 'a':
      case 'c':
      case 'e': {
        if (const char* name = SfrName(v)) std::snprintf(text, sizeof text, "%s", name);
        if (letter == 'a') m.ShortAddress = v;
        else if (letter == 'c') m.ShortAddress1 = v;
        else m.ShortAddress2 = v;
        break;
      }
      case 'p': {
        int off = v < 0x80 ? int(v) : int(v) - 0x100;
        unsigned target = (pos + unsigned(cmd.byte) + unsigned(off)) & 0xFFFF;
        m.ShortAddress = target;
        itoh(int(target), text, 4);
        break;
      }
      case 'l':
        m.LongAddress = v;
        itoh(int(LongOperandTarget(row, pos, v)), text, 4);
        break;
      case 'd':
        m.Data = v;
        break;
      case 'i':
        m.BANK = (IRAM(SFR_PSW) & 0x18) / 8;
        m.Ri = int(v) + m.BANK * 8;
        break;
      case 'b': {
        m.ShortAddress1 = BitByteAddress(unsigned(v));
        m.Bite = int(v % 8);
        if (m.ShortAddress1 >= 0x80) {
          text[0] = '\0';
          if (const char* name = SfrName(m.ShortAddress1))
            std::snprintf(text, sizeof text, "%s.%x", name, unsigned(m.Bite));
          unsigned rows = m.NUM1 < 45 ? m.NUM1 : 45;
          for (unsigned r = 0; r < rows; ++r) {
            if (unsigned(BitAddress[r].pos) == v) {
              std::strcat(text, "(");
              std::strcat(text, BitAddress[r].name);
              std::strcat(text, ")");
              break;
            }
          }
        } else {
          std::snprintf(text, sizeof text, "%x.%x", m.ShortAddress1, unsigned(m.Bite));
        }
        break;
      }
      default:
        break;
    }
    Upper(text);
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    out += n;
  }
  *out = '\0';
}
