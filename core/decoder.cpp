// Recognising an instruction in ROM, its operands and its text.
//
// The row search over bit texts is the definition of which row a byte is;
// OpcodeRow caches its answer for all 256 bytes so that the step never
// repeats it. GetCommand builds the operands and the text from the row's
// name and code; DecodeOperands gives the executor the same operands straight
// from the bytes, by a per-row operand layout derived once from the codes.
#include "core/decoder.h"

#include <cstdio>
#include <cstring>

#include "core/decode_fast.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "core/table.h"

int FindCommandOPcode(int row, char* out) {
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
OperandLayout RowLayout[NUM_COMMANDS];

// Reads the operand letters of a row's code into its layout: which bits of
// the first byte are a register number or an address page, and what each
// following byte holds.
static OperandLayout LayoutOf(const char* code) {
  OperandLayout l{};
  int len = int(std::strlen(code));
  int ibits = 0, lbits0 = 0;
  for (int k = 0; k < 8 && k < len; ++k) {
    if (code[k] == 'i') ++ibits;
    if (code[k] == 'l') ++lbits0;
  }
  l.reg = ibits == 3 ? REG_I3 : ibits == 1 ? REG_I1 : REG_NONE;
  l.bytes = uint8_t(len / 8);
  for (int b = 1; b < l.bytes && b < 3; ++b) {
    char c = code[b * 8];
    uint8_t k = OP_NONE;
    switch (c) {
      case 'a': k = OP_A; break;
      case 'c': k = OP_C; break;
      case 'e': k = OP_E; break;
      case 'd': k = OP_D; break;
      case 'b': k = OP_B; break;
      case 'p': k = OP_P; break;
      case 'l': k = OP_L; break;
      default: break;
    }
    l.op[b - 1] = k;
  }
  // Two-byte immediates and long addresses: the first byte is the high part.
  if (l.bytes == 3 && l.op[0] == OP_D && l.op[1] == OP_D) { l.op[0] = OP_D16; l.op[1] = OP_NONE; }
  if (l.bytes == 3 && l.op[0] == OP_L && l.op[1] == OP_L) { l.op[0] = OP_L16; l.op[1] = OP_NONE; }
  if (lbits0 == 3 && l.op[0] == OP_L) l.op[0] = OP_L11;
  return l;
}

void BuildOpcodeTable() {
  for (int b = 0; b < 256; ++b) OpcodeRow[b] = (signed char)SearchRow((unsigned char)b);
  for (int r = 0; r < NUM_COMMANDS; ++r) RowLayout[r] = LayoutOf(Command[r].code);
}

namespace {
// The instruction table is constant-initialized, so the opcode table can be
// built before main() and before any other part asks for a row.
struct OpcodeTableInit {
  OpcodeTableInit() { BuildOpcodeTable(); }
} opcode_table_init;
}  // namespace

int FindRow(unsigned addr) { return OpcodeRow[MemRead(AREA_ROM, addr)]; }

void DecodeOperands(int row, unsigned pos) {
  if (row < 0 || row >= NUM_COMMANDS) return;
  DecodeOperandsFast(row, pos);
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
        itoh(int(v), text, 4);
        break;
      case 'd':
        m.Data = v;
        break;
      case 'i':
        m.BANK = (IRAM(SFR_PSW) & 0x18) / 8;
        m.Ri = int(v) + m.BANK * 8;
        break;
      case 'b': {
        m.ShortAddress1 = v < 0x80 ? 0x20 + v / 8 : (v / 8) * 8;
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
