// The executor on arbitrary ROM from arbitrary machine states, with the
// board's output pass wired and a key that may wait in the queue.
//
// Input: PC (2 bytes), flags (1), steps (2), compile start and length (3),
// waiting key (1), device positions when flag 2 is set (23 x 3 bytes),
// internal RAM (256), then ROM from PC on (or from 0 when PC lies outside).
// Flags: 1 pre-decode the range, 2 device positions from the input,
// 4 the ROM bytes also fill external RAM from 0.
//
// Each input runs twice from the same state: decoding every step, and again
// with the range pre-decoded. While the register bank never changes the two
// runs must end in the same machine (CLOCK and the operand registers
// aside, as the pre-decoded path does not count time and fields that an
// instruction does not use keep stale values). Nothing may change what an
// instruction cannot reach: breakpoints, device positions, NUM1. The text
// decoder and the step's decoder must agree on the bytes from PC on.
#include <cstring>
#include <memory>

#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "core/decoder.h"
#include "core/hooks.h"
#include "core/step.h"
#include "fuzz_util.h"

namespace {

int waiting_key = -1;
int WaitingKey() { return waiting_key; }
unsigned KeysTaken() { return 0; }

constexpr int kAreas[8] = {0, 1, 2, 0, -5, -4, -3, 2};

void SetPositions(fuzz::Input& in) {
  for (int* p : {m.Dot16Pos, m.Dip0Pos, m.Dip1Pos, m.KeybPos, m.Seg0Pos, m.Seg1Pos, m.Seg138Pos, m.Dot5Pos,
                 m.LED0Pos, m.LED1Pos}) {
    int n = p == m.Dot16Pos ? 4 : p == m.Dot5Pos ? 3 : 2;
    p[0] = kAreas[in.u8() & 7];
    for (int i = 1; i < n; ++i) p[i] = in.u16();
  }
}

struct Plan {
  unsigned pc;
  int flags;
  int steps;
  unsigned cstart, cend;
};

// Puts the machine into the state the input describes.
Plan Load(const uint8_t* data, size_t size) {
  fuzz::Reset();
  fuzz::Input in(data, size);
  Plan p;
  p.pc = in.u16();
  p.flags = in.u8();
  p.steps = 1 + in.u16() % 2048;
  p.cstart = in.u16();
  p.cend = p.cstart + in.u8() * 2;  // small ranges: each pre-decoded step walks the list
  int key = in.u8();
  waiting_key = key >= 0x80 ? -1 : key;
  if (p.flags & 2) SetPositions(in);
  for (int a = 0; a < 256; ++a) m.RAM[AREA_IRAM][a] = in.u8();
  unsigned base = p.pc < unsigned(AREA_SIZE) ? p.pc : 0;
  size_t n = in.left();
  if (n > size_t(AREA_SIZE) - base) n = size_t(AREA_SIZE) - base;
  std::memcpy(&m.RAM[AREA_ROM][base], in.rest(), n);
  if (p.flags & 4) std::memcpy(&m.RAM[AREA_XRAM][0], in.rest(), n);
  m.PC = p.pc;
  DrawOutputHook = OutputAfterInstruction;
  WaitingKeyHook = WaitingKey;
  KeysTakenHook = KeysTaken;
  return p;
}

// Runs the steps; false when the register bank changed on the way.
bool Run(const Plan& p) {
  const uint8_t bank = m.RAM[AREA_IRAM][SFR_PSW] & 0x18;
  bool same_bank = true;
  for (int i = 0; i < p.steps; ++i) {
    int row = DoStep();
    fuzz::Check(row >= -1 && row <= 111, "DoStep returned no row index");
    fuzz::Check(m.PC <= 0xFFFF, "PC left 16 bits");
    same_bank = same_bank && (m.RAM[AREA_IRAM][SFR_PSW] & 0x18) == bank;
  }
  return same_bank;
}

// The operand registers as one comparable block.
struct Operands {
  unsigned sa, sa1, sa2, la, data;
  int bite, ri, bank;
};
Operands TakeOperands() {
  return {m.ShortAddress, m.ShortAddress1, m.ShortAddress2, m.LongAddress, m.Data, m.Bite, m.Ri, m.BANK};
}
void PutOperands(const Operands& o) {
  m.ShortAddress = o.sa;
  m.ShortAddress1 = o.sa1;
  m.ShortAddress2 = o.sa2;
  m.LongAddress = o.la;
  m.Data = o.data;
  m.Bite = o.bite;
  m.Ri = o.ri;
  m.BANK = o.bank;
}

// The text decoder and the step's operand decoder on the bytes from `from`
// on: the text fits the 24 characters its callers are promised, and both
// leave the same operands.
void CheckDecoders(unsigned from) {
  for (unsigned a = from; a < from + 48; ++a) {
    const unsigned pc = a & 0xFFFF;
    const int row = FindRow(pc);
    fuzz::Check(row >= -1 && row < 112, "FindRow returned no row index");
    const Operands start = TakeOperands();
    std::unique_ptr<char[]> text(new char[24]);
    GetCommand(row, pc, text.get());
    fuzz::Check(std::strlen(text.get()) < 24, "an instruction text longer than its room");
    const Operands by_text = TakeOperands();
    PutOperands(start);
    DecodeOperands(row, pc);
    const Operands by_step = TakeOperands();
    fuzz::Check(std::memcmp(&by_text, &by_step, sizeof by_text) == 0,
                "the step's decoder and the text decoder give different operands");
  }
}

void CheckUntouched(const Machine& before) {
  const fuzz::Span fixed[] = {FUZZ_FIELD(BreakPoint1), FUZZ_FIELD(BreakPoint2), FUZZ_FIELD(BreakPoint3),
                              FUZZ_FIELD(NUM1),
                              fuzz::Span{offsetof(Machine, Dot16Pos), offsetof(Machine, Counter0)}};
  for (const auto& s : fixed)
    fuzz::Check(fuzz::SameBytes(&before, &m, s.from, s.to), "a step changed what no instruction reaches");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  static Machine start, decoded;

  Plan p = Load(data, size);
  start = m;
  bool same_bank = Run(p);
  CheckUntouched(start);
  decoded = m;
  CheckDecoders(p.pc < unsigned(AREA_SIZE) ? p.pc : 0xFFF0);
  if (!(p.flags & 1)) return 0;

  Load(data, size);
  fuzz::Check(CompileRange(p.cstart, p.cend), "pre-decoding a small range ran out of memory");
  fuzz::Check(m.PC == start.PC, "pre-decoding moved PC");
  same_bank = Run(p) && same_bank;
  CheckUntouched(start);
  if (same_bank) {
    fuzz::Check(fuzz::SameExcept(decoded, m,
                                 {FUZZ_FIELD(CLOCK), fuzz::Span{offsetof(Machine, ShortAddress), offsetof(Machine, Carry) + sizeof(int)},
                                  FUZZ_FIELD(CompileFlag), FUZZ_FIELD(CompileData0)}),
                "pre-decoded steps ended in another state than decoded ones");
  }
  ResetMachine();  // frees the list
  return 0;
}
