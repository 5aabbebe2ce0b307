// What an instruction or an interrupt's hardware call writes (writes.h).
//
// An instruction's row is found by the decoder and its operands decoded as
// the step decodes them; which operands it writes follows from the row's
// syntax (the first operand is the destination) and its mnemonic, which
// says whether it writes its operands at all, which flags it sets and what
// it does to the stack.
#include "core/writes.h"

#include <cstring>

#include "core/chip.h"
#include "core/decoder.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/table.h"

namespace {

// What a mnemonic writes, by the data sheet's instruction set.
enum : uint8_t {
  kFirst = 1,     // its first operand
  kSecond = 2,    // its second operand too (the exchanges)
  kIfBitSet = 4,  // the first operand only when that bit is set (JBC)
};
struct Mnemonic {
  const char* name;
  uint8_t writes;
  uint8_t flags;  // PSW bits set: CY 80, AC 40, OV 04
  uint8_t pushes;  // bytes pushed
  bool moves_sp;   // SP changes
};
constexpr uint8_t kCy = PSW_CY, kCyAcOv = PSW_CY | PSW_AC | PSW_OV, kCyOv = PSW_CY | PSW_OV;
constexpr Mnemonic kMnemonics[] = {
    {"ACALL", 0, 0, 2, true},         {"ADD", kFirst, kCyAcOv, 0, false},
    {"ADDC", kFirst, kCyAcOv, 0, false}, {"AJMP", 0, 0, 0, false},
    {"ANL", kFirst, 0, 0, false},     {"CJNE", 0, kCy, 0, false},
    {"CLR", kFirst, 0, 0, false},     {"CPL", kFirst, 0, 0, false},
    {"DA", kFirst, kCy, 0, false},    {"DEC", kFirst, 0, 0, false},
    {"DIV", kFirst, kCyOv, 0, false}, {"DJNZ", kFirst, 0, 0, false},
    {"INC", kFirst, 0, 0, false},     {"JBC", kIfBitSet, 0, 0, false},
    {"LCALL", 0, 0, 2, true},         {"MOV", kFirst, 0, 0, false},
    {"MOVC", kFirst, 0, 0, false},    {"MOVX", kFirst, 0, 0, false},
    {"MUL", kFirst, kCyOv, 0, false}, {"ORL", kFirst, 0, 0, false},
    {"POP", kFirst, 0, 0, true},      {"PUSH", 0, 0, 1, true},
    {"RET", 0, 0, 0, true},           {"RETI", 0, 0, 0, true},
    {"RL", kFirst, 0, 0, false},      {"RLC", kFirst, kCy, 0, false},
    {"RR", kFirst, 0, 0, false},      {"RRC", kFirst, kCy, 0, false},
    {"SETB", kFirst, 0, 0, false},    {"SUBB", kFirst, kCyAcOv, 0, false},
    {"SWAP", kFirst, 0, 0, false},    {"XCH", kFirst | kSecond, 0, 0, false},
    {"XCHD", kFirst | kSecond, 0, 0, false}, {"XRL", kFirst, 0, 0, false},
    // Jumps, NOP and DB write nothing.
};

// An operand of the syntax column, as a destination.
enum class Operand : uint8_t {
  None, A, AB, C, Dptr, AtDptr, Reg, AtReg, Direct, Direct1, Direct2, Bit,
};

Operand OperandOf(const char* text, size_t n) {
  const auto is = [&](const char* s) { return std::strlen(s) == n && std::strncmp(text, s, n) == 0; };
  if (is("A")) return Operand::A;
  if (is("AB")) return Operand::AB;
  if (is("C")) return Operand::C;
  if (is("DPTR")) return Operand::Dptr;
  if (is("@DPTR")) return Operand::AtDptr;
  if (is("Ri")) return Operand::Reg;
  if (is("@Ri")) return Operand::AtReg;
  if (is("a")) return Operand::Direct;   // the operand register ShortAddress
  if (is("c")) return Operand::Direct1;  // ShortAddress1
  if (is("e")) return Operand::Direct2;  // ShortAddress2
  if (is("b")) return Operand::Bit;
  return Operand::None;  // #d, /b, p, l, @A+DPTR, @A+PC
}

// A row's writes, read once from its syntax.
struct RowWrites {
  Operand first = Operand::None, second = Operand::None;
  uint8_t writes = 0, flags = 0, pushes = 0;
  bool moves_sp = false, movx = false;
};

RowWrites ReadRow(const COMMAND& c) {
  RowWrites r;
  const char* name = c.name;
  const char* space = std::strchr(name, ' ');
  const size_t len = space ? size_t(space - name) : std::strlen(name);
  for (const Mnemonic& mn : kMnemonics) {
    if (std::strlen(mn.name) != len || std::strncmp(mn.name, name, len) != 0) continue;
    r.writes = mn.writes;
    r.flags = mn.flags;
    r.pushes = mn.pushes;
    r.moves_sp = mn.moves_sp;
    r.movx = len == 4 && std::strncmp(name, "MOVX", 4) == 0;
  }
  if (!space) return r;
  const char* ops = space + 1;
  const char* comma = std::strchr(ops, ',');
  r.first = OperandOf(ops, comma ? size_t(comma - ops) : std::strlen(ops));
  if (comma) {
    const char* next = std::strchr(comma + 1, ',');
    r.second = OperandOf(comma + 1, next ? size_t(next - comma - 1) : std::strlen(comma + 1));
  }
  return r;
}

const RowWrites& RowWritesOf(int row) {
  static const auto table = [] {
    struct Table {
      RowWrites rows[NUM_COMMANDS];
    } t;
    for (int r = 0; r < NUM_COMMANDS; ++r) t.rows[r] = ReadRow(Command[r]);
    return t;
  }();
  return table.rows[row];
}

void Add(Writes& w, WriteSpace s, unsigned addr, uint8_t bits) {
  const uint16_t a = uint16_t(addr);
  for (int i = 0; i < w.n; ++i) {
    if (w.at[i].space == s && w.at[i].addr == a) {
      w.at[i].bits = uint8_t(w.at[i].bits | bits);
      return;
    }
  }
  if (w.n < Writes::kMax) w.at[w.n++] = WrittenByte{s, a, bits};
}

// The stack's byte at sp on the chip in force.
void AddStack(Writes& w, unsigned sp) {
  Add(w, CurrentChip->internal_indirect ? WriteSpace::Idata : WriteSpace::Data, sp & 0xFF, 0xFF);
}

uint8_t Iram(unsigned a) { return m.RAM[AREA_IRAM][a & 0xFF]; }

// The bytes of an operand as a destination, with the operand registers
// decoded for the instruction.
void AddOperand(Writes& w, Operand op, bool movx) {
  switch (op) {
    case Operand::A: Add(w, WriteSpace::Data, SFR_ACC, 0xFF); break;
    case Operand::AB:
      Add(w, WriteSpace::Data, SFR_ACC, 0xFF);
      Add(w, WriteSpace::Data, SFR_B, 0xFF);
      break;
    case Operand::C: Add(w, WriteSpace::Data, SFR_PSW, PSW_CY); break;
    case Operand::Dptr:
      Add(w, WriteSpace::Data, SFR_DPL, 0xFF);
      Add(w, WriteSpace::Data, SFR_DPH, 0xFF);
      break;
    case Operand::AtDptr: {
      // Past the chip's external RAM the write is dropped.
      const unsigned dptr = unsigned(Iram(SFR_DPH)) << 8 | Iram(SFR_DPL);
      if (dptr < CurrentChip->area_size) Add(w, WriteSpace::Xdata, dptr, 0xFF);
      break;
    }
    case Operand::Reg: Add(w, WriteSpace::Data, unsigned(m.Ri) & 0xFF, 0xFF); break;
    case Operand::AtReg: {
      const unsigned r = Iram(unsigned(m.Ri));
      if (movx) Add(w, WriteSpace::Xdata, CurrentChip->movx_page_from_p2 ? unsigned(Iram(SFR_P2)) << 8 | r : r, 0xFF);
      else if (CurrentChip->internal_indirect) Add(w, WriteSpace::Idata, r, 0xFF);
      else Add(w, WriteSpace::Xdata, r, 0xFF);
      break;
    }
    case Operand::Direct: Add(w, WriteSpace::Data, m.ShortAddress & 0xFF, 0xFF); break;
    case Operand::Direct1: Add(w, WriteSpace::Data, m.ShortAddress1 & 0xFF, 0xFF); break;
    case Operand::Direct2: Add(w, WriteSpace::Data, m.ShortAddress2 & 0xFF, 0xFF); break;
    case Operand::Bit: Add(w, WriteSpace::Data, m.ShortAddress1 & 0xFF, uint8_t(1u << (unsigned(m.Bite) & 7))); break;
    case Operand::None: break;
  }
}

// The operand registers, which decoding fills: kept and put back, so that
// asking changes nothing.
struct SavedOperands {
  unsigned short_address, short_address1, short_address2, long_address, data;
  int bite, ri, bank;
  SavedOperands()
      : short_address(m.ShortAddress), short_address1(m.ShortAddress1), short_address2(m.ShortAddress2),
        long_address(m.LongAddress), data(m.Data), bite(m.Bite), ri(m.Ri), bank(m.BANK) {}
  ~SavedOperands() {
    m.ShortAddress = short_address;
    m.ShortAddress1 = short_address1;
    m.ShortAddress2 = short_address2;
    m.LongAddress = long_address;
    m.Data = data;
    m.Bite = bite;
    m.Ri = ri;
    m.BANK = bank;
  }
};

}  // namespace

Writes InstructionWrites(unsigned pc) {
  Writes w;
  const int row = FindRow(pc & 0xFFFF);
  if (row < 0 || row >= NUM_COMMANDS) return w;
  const RowWrites& r = RowWritesOf(row);
  const SavedOperands saved;
  DecodeOperands(row, pc & 0xFFFF);
  bool first = r.writes & kFirst;
  if (r.writes & kIfBitSet) first = (Iram(m.ShortAddress1) >> (unsigned(m.Bite) & 7)) & 1;
  if (first) AddOperand(w, r.first, r.movx);
  if (r.writes & kSecond) AddOperand(w, r.second, r.movx);
  if (r.flags) Add(w, WriteSpace::Data, SFR_PSW, r.flags);
  for (unsigned k = 1; k <= r.pushes; ++k) AddStack(w, Iram(SFR_SP) + k);
  if (r.moves_sp) Add(w, WriteSpace::Data, SFR_SP, 0xFF);
  return w;
}

unsigned InterruptCallsIn(int row, int level_before, int level_after) {
  const int level = row == ROW_RETI ? LevelAfterReti(level_before) : level_before;
  if (level_after <= level) return 0;
  // Levels: 1 a low-priority routine, 2 a high one, 3 a high one over a low
  // one; none to 3 is a call of each.
  return level == 0 && level_after == 3 ? 2 : 1;
}

Writes InterruptCallWrites(unsigned calls) {
  Writes w;
  if (calls == 0) return w;
  const unsigned sp = Iram(SFR_SP);
  for (unsigned k = 0; k < 2 * calls && k < 4; ++k) AddStack(w, sp - k);
  Add(w, WriteSpace::Data, SFR_SP, 0xFF);
  return w;
}

BytePlace PlaceOf(WriteSpace s, unsigned addr) {
  switch (s) {
    case WriteSpace::Data: return {AREA_IRAM, addr & 0xFF};
    case WriteSpace::Idata:
      return {AREA_IRAM, CurrentChip->internal_indirect ? IndirectAt(addr) : addr & 0xFF};
    case WriteSpace::Xdata: return {AREA_XRAM, addr & 0xFFFF};
  }
  return {AREA_IRAM, addr & 0xFF};
}
