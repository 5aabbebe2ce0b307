#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "core/chip.h"
#include "core/decode_fast.h"
#include "core/decoder.h"
#include "core/exec.h"
#include "core/interrupt_fast.h"
#include "core/table.h"
#include "core_util.h"

namespace {

class Step : public CoreTest {};

std::vector<const COMPILEDATA*> Nodes() {
  std::vector<const COMPILEDATA*> v;
  for (const COMPILEDATA* n = m.CompileData0; n; n = n->next) v.push_back(n);
  return v;
}

// A walk of the list from its head, as the definition of DoStep has it.
const COMPILEDATA* Walk(unsigned pc) {
  for (const COMPILEDATA* n = m.CompileData0; n; n = n->next)
    if (unsigned(n->pc) == pc) return n;
  return nullptr;
}

// A small program: count R2 down from 3 into P1, then loop forever.
//   0100 MOV R2,#3      7A 03
//   0102 MOV P1,R2      8A 90
//   0104 DJNZ R2,0102   DA FC
//   0106 LCALL 0110     12 01 10
//   0109 SJMP 0109      80 FE
//   0110 INC A          04
//   0111 RET            22
void PutProgram() {
  PutRom(0x100, {0x7A, 0x03, 0x8A, 0x90, 0xDA, 0xFC, 0x12, 0x01, 0x10, 0x80, 0xFE});
  PutRom(0x110, {0x04, 0x22});
}

TEST_F(Step, SingleStepAdvancesPcAndClock) {
  EXPECT_EQ(Run({0x12, 0x20, 0x00}), 46);  // LCALL at 0x0100
  EXPECT_EQ(I(0x08), 0x03);
  EXPECT_EQ(I(0x09), 0x01);
  EXPECT_EQ(m.CLOCK, 24.0);
  EXPECT_EQ(Run({0x00}), 73);
  EXPECT_EQ(m.CLOCK, 36.0);
  // 0xA5: one byte, no time, index -1.
  EXPECT_EQ(Run({0xA5}), -1);
  EXPECT_EQ(m.PC, 0x101u);
  EXPECT_EQ(m.CLOCK, 36.0);
  // PC wraps within 16 bits; outside ROM the bytes read as NOP.
  m.PC = 0xFFFF;
  EXPECT_EQ(SingleStep(), 73);
  EXPECT_EQ(m.PC, 0x0000u);
  PutRom(0x2FFE, {0x02});  // LJMP whose address bytes lie past ROM
  m.PC = 0x2FFE;
  EXPECT_EQ(SingleStep(), 47);
  EXPECT_EQ(m.PC, 0x0000u);
}

TEST_F(Step, SameResultWithAndWithoutTheList) {
  PutProgram();
  auto run = [](bool compiled) {
    ResetMachine();
    SP() = 7;
    PutProgram();
    if (compiled) {
      EXPECT_TRUE(CompileRange(0x100, 0x111));
    }
    m.PC = 0x100;
    std::vector<int> rows;
    std::vector<int> p1;
    for (int k = 0; k < 12; ++k) {
      rows.push_back(DoStep());
      p1.push_back(I(SFR_P1));
    }
    return std::make_tuple(rows, p1, m.PC, I(0x02), A(), SP(), m.CLOCK);
  };
  auto plain = run(false);
  auto listed = run(true);
  EXPECT_EQ(std::get<0>(plain), std::get<0>(listed));
  EXPECT_EQ(std::get<1>(plain), std::get<1>(listed));
  EXPECT_EQ(std::get<2>(plain), std::get<2>(listed));
  EXPECT_EQ(std::get<3>(plain), std::get<3>(listed));
  EXPECT_EQ(std::get<4>(plain), std::get<4>(listed));
  EXPECT_EQ(std::get<5>(plain), std::get<5>(listed));
  EXPECT_GT(std::get<6>(plain), 0.0);
  EXPECT_EQ(std::get<6>(listed), 0.0) << "no clock on the list path";
  EXPECT_EQ(std::get<0>(plain)[7], 46);
  EXPECT_EQ(std::get<0>(plain)[9], 84);
}

TEST_F(Step, CompileBuildsOneNodePerInstruction) {
  PutProgram();
  PSW() = 0x08;
  m.PC = 0x1234;
  ASSERT_TRUE(CompileRange(0x100, 0x10A));
  EXPECT_EQ(m.PC, 0x1234u);
  EXPECT_EQ(m.CompileFlag, 1);
  auto nodes = Nodes();
  std::vector<int> pcs, rows;
  for (auto* n : nodes) { pcs.push_back(n->pc); rows.push_back(n->index); }
  EXPECT_EQ(pcs, (std::vector<int>{0x100, 0x102, 0x104, 0x106, 0x109}));
  EXPECT_EQ(rows, (std::vector<int>{54, 56, 33, 46, 92}));
  EXPECT_EQ(nodes[0]->ri, 0x0A);  // R2 of bank 1
  EXPECT_EQ(nodes[0]->bank, 1);
  EXPECT_EQ(nodes[0]->data, 3);
  EXPECT_EQ(nodes[2]->shortaddress, 0x102);
  EXPECT_EQ(nodes[3]->longaddress, 0x110);
  // The address table gives the node the walk gives, everywhere.
  for (unsigned pc = 0; pc < 0x3000; ++pc) ASSERT_EQ(CompiledNodeAt(pc), Walk(pc)) << pc;
  EXPECT_EQ(CompiledNodeAt(0xFFFF), nullptr);

  // A range whose last instruction reaches past the end still takes it whole.
  ASSERT_TRUE(CompileRange(0x106, 0x107));
  EXPECT_EQ(Nodes().size(), 1u);
  // Recompiling replaces the list.
  ASSERT_TRUE(CompileRange(0x110, 0x111));
  EXPECT_EQ(Nodes().size(), 2u);
  EXPECT_EQ(CompiledNodeAt(0x100), nullptr);
  FreeCompileList();
  EXPECT_EQ(m.CompileData0, nullptr);
  EXPECT_EQ(CompiledNodeAt(0x110), nullptr);
}

TEST_F(Step, EmptyRangesAndRomEnd) {
  ASSERT_TRUE(CompileRange(0x0010, 0x000F));
  EXPECT_EQ(m.CompileData0, nullptr);
  EXPECT_EQ(m.CompileFlag, 1);
  ASSERT_TRUE(CompileRange(0x2FFF, 0xFFFF));
  EXPECT_EQ(m.CompileData0, nullptr);
  // Up to the end of ROM: 0x2FFC..0x2FFE are three NOPs, no node past it.
  ASSERT_TRUE(CompileRange(0x2FFC, 0xFFFF));
  EXPECT_EQ(Nodes().size(), 3u);
  EXPECT_EQ(Nodes().back()->pc, 0x2FFE);
  // Steps with an empty list decode and keep the clock.
  ASSERT_TRUE(CompileRange(1, 0));
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(m.CLOCK, 12.0);
}

TEST_F(Step, NodeKeepsBankAndBytesOfCompileTime) {
  // 0100 INC R0 ; 0101 SJMP 0100
  PutRom(0x100, {0x08, 0x80, 0xFD});
  ASSERT_TRUE(CompileRange(0x100, 0x102));
  PSW() = 0x10;  // switch to bank 2 after compiling
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(I(0x00), 1) << "bank 0 captured at compile time";
  EXPECT_EQ(I(0x10), 0);
  m.CompileFlag = 0;  // the same instruction decoded uses bank 2
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(I(0x10), 1);

  // A ROM change inside the range does not reach the list.
  m.CompileFlag = 1;
  PutRom(0x100, {0x04});  // INC A
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(I(0x00), 2);
  EXPECT_EQ(A(), 0);
  m.CompileFlag = 0;  // as a HEX load or reset leaves it
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(A(), 1);
}

TEST_F(Step, JumpIntoTheMiddleOfANodeDecodes) {
  // 0100 MOV A,#04 (74 04); a jump to 0x0101 runs 04 = INC A.
  PutRom(0x100, {0x74, 0x04, 0x00});
  ASSERT_TRUE(CompileRange(0x100, 0x102));
  EXPECT_EQ(CompiledNodeAt(0x101), nullptr);
  m.PC = 0x101;
  EXPECT_EQ(DoStep(), 35);
  EXPECT_EQ(A(), 1);
  EXPECT_EQ(m.CLOCK, 12.0);
  EXPECT_EQ(m.PC, 0x102u);
}

TEST_F(Step, UndefinedOpcodeInTheList) {
  PutRom(0x100, {0xA5, 0x04});
  ASSERT_TRUE(CompileRange(0x100, 0x101));
  EXPECT_EQ(Nodes().size(), 2u);
  EXPECT_EQ(Nodes()[0]->index, -1);
  m.PC = 0x100;
  EXPECT_EQ(DoStep(), -1);
  EXPECT_EQ(m.PC, 0x101u);
  EXPECT_EQ(DoStep(), 35);
}

TEST_F(Step, RunningOutOfMemory) {
  static int budget;
  auto saved = CompileNodeAlloc;
  CompileNodeAlloc = []() -> COMPILEDATA* {
    if (budget-- <= 0) return nullptr;
    return new COMPILEDATA{};
  };
  PutProgram();
  m.PC = 0x0777;
  for (int b : {0, 2}) {
    budget = b;
    EXPECT_FALSE(CompileRange(0x100, 0x111));
    EXPECT_EQ(m.CompileFlag, 0);
    EXPECT_EQ(m.PC, 0x0777u);
    EXPECT_EQ(m.CompileData0, nullptr);
  }
  CompileNodeAlloc = saved;
  // Steps decode from ROM afterwards.
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(m.CLOCK, 12.0);
}

// A reset clears the index with the list: a list put in place afterwards,
// whose head lies where the old head lay, is looked up by its own nodes.
TEST_F(Step, ResetForgetsTheIndexOfTheOldList) {
  PutRom(0x100, {0x04});
  ASSERT_TRUE(CompileRange(0x100, 0x100));
  COMPILEDATA* head = m.CompileData0;
  m.CompileData0 = nullptr;  // kept from the reset, to head the new list
  ResetMachine();
  *head = COMPILEDATA{};
  head->pc = 0x200;
  head->index = 51;  // MOV A,#d
  head->data = 0x42;
  m.CompileData0 = head;
  m.CompileFlag = 1;
  EXPECT_EQ(CompiledNodeAt(0x100), nullptr);
  EXPECT_EQ(CompiledNodeAt(0x200), head);
  m.PC = 0x200;
  EXPECT_EQ(DoStep(), 51);
  EXPECT_EQ(A(), 0x42);
}

TEST_F(Step, ListChangedBehindTheTableIsFollowed) {
  PutRom(0x100, {0x04});
  ASSERT_TRUE(CompileRange(0x100, 0x100));
  // Another list put in place by hand is looked up by its own nodes.
  COMPILEDATA* old = m.CompileData0;
  auto* n = new COMPILEDATA{};
  n->pc = 0x200;
  n->index = 51;  // MOV A,#d
  n->data = 0x42;
  m.CompileData0 = n;
  m.PC = 0x200;
  EXPECT_EQ(DoStep(), 51);
  EXPECT_EQ(A(), 0x42);
  EXPECT_EQ(m.PC, 0x202u);
  EXPECT_EQ(CompiledNodeAt(0x100), nullptr);
  FreeCompileList();
  delete old;
}

// What the hooks saw: where PC and the clock stood at each call.
std::vector<std::tuple<int, unsigned, double, unsigned long long>> g_calls;
unsigned g_hook_calls = 0;

// The bytes of the output watch: A alone (written by most instructions
// without its address), or bytes that instructions write by address: a
// port, SBUF and SCON, IE, a timer byte the timers count in, bytes where
// the stack grows, a bit-addressable byte, external RAM where @Ri and DPTR
// point.
std::vector<uint8_t*> g_watched;
void WatchAccOnly() { g_watched.assign(ByteWatch::kFixed, &m.RAM[0][SFR_ACC]); }
void WatchNamedBytes() {
  uint8_t* r = m.RAM[0];
  g_watched = {&r[SFR_P1], &r[SFR_SBUF], &r[SFR_SCON], &r[SFR_IE],  &r[SFR_TL0], &r[0x31],
               &r[0x32],   &r[0x25],     &r[0x7F],     &m.RAM[1][5], &m.RAM[1][6]};
  for (unsigned bank = 0; bank < 4; ++bank) {
    r[bank * 8] = 5;
    r[bank * 8 + 1] = 6;
  }
  r[SFR_DPL] = 6;
  r[SFR_DPH] = 0;
}

// The output watch on those bytes, as they stand now.
void Watch() {
  ByteWatch& w = DrawOutputWatch;
  w.n = int(g_watched.size());
  for (int i = 0; i < w.n; ++i) {
    w.at[i] = g_watched[size_t(i)];
    w.was[i] = *w.at[i];
  }
}

void RecordOutput(int flag) {
  if (DrawOutputWatch.armed) Watch();
  g_calls.emplace_back(flag, m.PC, m.CLOCK, 0);
  if (++g_hook_calls % 97 == 0) m.PC = 0x10;  // a hook may move PC: the steps go on from there
}
void RecordObserved() {
  g_calls.emplace_back(-1, m.PC, m.CLOCK, AfterStepWatch.cycles);
  AfterStepWatch.was = StepWatchWord();
}

// The board chip's step as its parts define it, on m.PC and m.CLOCK
// themselves: the node or the decoded operands, PC past the instruction, the
// clock (not on the list path), go (the row, the output pass, the interrupt
// check), the timers, then the after-step watch.
void ReferenceStep(bool observed) {
  const unsigned pc = m.PC;
  const COMPILEDATA* n = m.CompileFlag == 1 ? CompiledNodeAt(pc) : nullptr;
  int row;
  if (n) {
    row = n->index;
    LoadOperands(*n);
  } else {
    row = FindRow(pc);
    if (row >= 0) DecodeOperands(row, pc);
  }
  const OpInfo& info = RowInfo[row + 1];
  m.PC = (pc + info.len) & 0xFFFF;
  if (!n) m.CLOCK += info.time;
  go(row);
  CheckTimerCounterFast(info.ticks);
  if (observed) {
    AfterStepWatch.cycles += info.ticks;
    if (StepWatchChanged()) AfterStepHook();
  }
}

struct Outcome {
  MachineState state;
  decltype(g_calls) calls;
  bool operator==(const Outcome&) const = default;
};

// Random bytes as a program in 0000-00FF, random internal RAM (timers and
// interrupts among it), run 3000 steps one at a time (the reference step on
// the board chip, DoStep on the 8052) or in runs of StepUntil of random
// lengths: every register, byte, the clock, the timers and what every hook
// saw must agree.
Outcome RunRandom(unsigned seed, const Chip& chip, bool compiled, bool observed, bool batched) {
  ResetMachine();
  SelectChip(chip);
  std::mt19937 rng(seed);
  for (unsigned a = 0; a < 0x100; ++a) MemWrite(AREA_ROM, a, uint8_t(rng()));
  for (unsigned a = 0; a < 0x100; ++a) m.RAM[0][a] = uint8_t(rng());
  m.RAM[0][SFR_IE] &= 0x9F;
  m.RAM[0][SFR_SP] = 0x30;
  // Some runs with the timers stopped, some with EA clear too, so that the
  // checks find nothing to do for long stretches; the hook's jump target
  // sets RI and TI, which no control byte shows.
  if (seed % 3 != 0) m.RAM[0][SFR_TCON] &= 0xAF;
  if (seed % 3 == 2) m.RAM[0][SFR_IE] &= 0x7F;
  PutRom(0x10, {0x75, 0x98, 0x03});  // MOV SCON,#03
  if (compiled) {
    EXPECT_TRUE(CompileRange(0, 0xFF));
  }
  g_calls.clear();
  g_hook_calls = 0;
  AfterStepWatch = StepWatch{};
  DrawOutputHook = RecordOutput;
  if (seed % 2) {  // called only when a watched byte changes, else after every step
    if (seed % 4 == 1) WatchAccOnly();
    else WatchNamedBytes();
    Watch();
    DrawOutputWatch.armed = true;
  }
  if (observed) SetAfterStepHook(RecordObserved);
  for (unsigned done = 0; done < 3000;) {
    const unsigned n = 1 + rng() % 200;
    if (batched) {
      done += unsigned(StepUntil(n, kNoStops));
    } else {
      for (unsigned k = 0; k < n; ++k)
        if (chip.datasheet_peripherals) DoStep();
        else ReferenceStep(observed);
      done += n;
    }
    m.PC &= 0xFF;  // back into the program
  }
  SetAfterStepHook(nullptr);
  DrawOutputHook = nullptr;
  Outcome o{StateNow(0x100, 0x100), g_calls};
  SelectChip(kBoardChip);
  return o;
}

TEST_F(Step, RunsOfStepsMatchOneStepAtATime) {
  const struct {
    const Chip& chip;
    bool compiled, observed;
  } cases[] = {
      {kBoardChip, false, false}, {kBoardChip, true, false}, {kBoardChip, false, true},
      {kBoardChip, true, true},   {kChip8052, false, false}, {kChip8052, true, true},
  };
  for (const auto& c : cases)
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (c.chip.datasheet_peripherals ? " 8052" : " board")
                                      << (c.compiled ? " compiled" : "") << (c.observed ? " observed" : ""));
      const Outcome one = RunRandom(seed, c.chip, c.compiled, c.observed, false);
      const Outcome runs = RunRandom(seed, c.chip, c.compiled, c.observed, true);
      EXPECT_FALSE(one.calls.empty());
      EXPECT_TRUE(one == runs);
    }
}

// Every opcode with operands aimed at watched bytes (by direct address, by
// bit, through the stack, through @Ri and DPTR), run as the second of three
// steps after a step that writes nothing and settles the checks: in a run
// of steps the output hook is called when it is called stepping one at a
// time (each step looking at every watched byte).
TEST_F(Step, EveryWriteOfAWatchedByteReachesTheOutputHook) {
  const uint8_t direct[] = {SFR_P1, SFR_SBUF, SFR_SCON, SFR_IE, SFR_TL0, 0x31, 0x32, 0x25, 0x7F};
  const uint8_t bit_bytes[] = {0x28, 0x90, 0x98, 0xA8};  // first bits of 25, P1, SCON, IE
  const uint8_t stack_at[] = {0x30, 0x7E, 0x8F, 0x98, 0xA7};
  static std::vector<unsigned> calls;  // PC at each call of the hook
  int trials_with_calls = 0;
  for (bool compiled : {false, true})
    for (int op = 0; op < 256; ++op)
      for (unsigned trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(testing::Message() << "opcode " << op << " trial " << trial
                                        << (compiled ? " compiled" : ""));
        std::vector<unsigned> seen[2];
        for (bool batched : {false, true}) {
          std::mt19937 rng(unsigned(op) * 100 + trial);
          auto operand = [&]() -> int {
            switch (rng() % 3) {
              case 0: return direct[rng() % std::size(direct)];
              case 1: return bit_bytes[rng() % std::size(bit_bytes)] + int(rng() % 8);
              default: return int(rng() % 256);
            }
          };
          ResetMachine();
          for (unsigned a = 0; a < 0x100; ++a) {
            m.RAM[0][a] = uint8_t(rng());
            m.RAM[1][a] = uint8_t(rng());
          }
          m.RAM[0][SFR_IE] &= 0x7F;    // no interrupt and
          m.RAM[0][SFR_TCON] &= 0xAF;  // no timer running, until the instruction says
          WatchNamedBytes();
          m.RAM[0][SFR_SP] = stack_at[rng() % std::size(stack_at)];
          PutRom(0x100, {0x00, op, operand(), operand()});  // NOP, then the instruction
          if (compiled) {
            ASSERT_TRUE(CompileRange(0x100, 0x103));
          }
          Watch();
          DrawOutputWatch.armed = true;
          calls.clear();
          DrawOutputHook = [](int) {
            calls.push_back(m.PC);
            Watch();
          };
          m.PC = 0x100;
          if (batched) StepUntil(3, kNoStops);
          else
            for (int k = 0; k < 3; ++k) DoStep();
          DrawOutputHook = nullptr;
          seen[batched] = calls;
        }
        ASSERT_EQ(seen[0], seen[1]);
        trials_with_calls += !seen[0].empty();
      }
  EXPECT_GT(trials_with_calls, 2000);  // the operands do reach the watched bytes
}

}  // namespace
