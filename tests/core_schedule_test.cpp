// The peripheral work a run defers (core/schedule.h): a run of steps must
// leave and show exactly what the same steps taken one at a time do (each
// step gives its cycles to the timers and the serial port at once), at
// every boundary: reads and writes of the timers' and serial port's bytes
// by every addressing mode, overflows, TI, pins and levels, timer 2's
// capture, the parity flag, and what the hooks see.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/chip.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "core/step.h"
#include "core_util.h"

namespace {

class Schedule : public CoreTest {
 protected:
  void TearDown() override {
    SetAfterStepHook(nullptr);
    SerialSentHook = nullptr;
    SelectChip(kBoardChip);
    CoreTest::TearDown();
  }
};

// What the hooks saw: which hook, PC, the clock, the after-step cycles and
// the bytes a hook would read (the timers, TCON, SCON, PSW).
using Seen = std::tuple<int, unsigned, double, unsigned long long, std::vector<uint8_t>>;
std::vector<Seen> g_seen;

std::vector<uint8_t> Looked() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  return {r[SFR_TL0], r[SFR_TH0], r[SFR_TL1], r[SFR_TH1], r[0xCC], r[0xCD],
          r[SFR_TCON], r[SFR_SCON], r[SFR_PSW], r[0xC8], r[0xCA], r[0xCB]};
}
void SeenOutput(int) {
  g_seen.emplace_back(0, m.PC, m.CLOCK, 0, Looked());
  // The hook keeps the watch as it stands (it reads those bytes).
  ByteWatch& w = DrawOutputWatch;
  for (int i = 0; i < w.n; ++i) w.was[i] = *w.at[i];
}
void SeenStep() {
  g_seen.emplace_back(1, m.PC, m.CLOCK, AfterStepWatch.cycles, Looked());
  AfterStepWatch.was = StepWatchWord();
}
void SeenSerial(int byte) { g_seen.emplace_back(2, unsigned(byte), m.CLOCK, 0, Looked()); }

// The bytes the programs aim at: the timers' and the serial port's, the
// ports that are also pins, PSW, IE and IP, internal RAM.
constexpr uint8_t kDirect[] = {0x8A, 0x8B, 0x8C, 0x8D, 0x88, 0x89, 0x98, 0x99, 0x87, 0x90, 0xB0,
                               0xC8, 0xCA, 0xCB, 0xCC, 0xCD, 0xD0, 0xA8, 0xB8, 0x30, 0x31};
// Bit addresses: TCON, SCON, T2CON, P1, P3, PSW (P is D0), IE; and RAM.
constexpr uint8_t kBitBytes[] = {0x88, 0x98, 0xC8, 0x90, 0xB0, 0xD0, 0xA8, 0x00};

// A random program at 0100 of instructions that read and write those
// bytes, then LJMP 0100; small routines at the vectors.
void PutProgram(std::mt19937& rng) {
  auto direct = [&]() { return int(kDirect[rng() % std::size(kDirect)]); };
  auto bit = [&]() { return int(kBitBytes[rng() % std::size(kBitBytes)]) + int(rng() % 8); };
  PutRom(0x0000, {0x02, 0x01, 0x00});                    // LJMP 0100
  for (unsigned v : {0x03u, 0x0Bu, 0x13u, 0x1Bu}) PutRom(v, {0x05, 0x7F, 0xB2, 0xB2, 0x32});  // INC 7F, CPL P3.2, RETI
  PutRom(0x23, {0xC2, 0x99, 0xC2, 0x98, 0x32});          // CLR TI, CLR RI, RETI
  PutRom(0x2B, {0x53, 0xC8, 0x3F, 0x32});                // ANL T2CON,#3F, RETI
  unsigned at = 0x100;
  auto put = [&](std::initializer_list<int> b) {
    PutRom(at, b);
    at += unsigned(b.size());
  };
  for (int k = 0; k < 60; ++k) {
    const int d = direct(), b = bit(), v = int(rng() & 0xFF);
    switch (rng() % 24) {
      case 0: put({0x75, d, v}); break;              // MOV d,#v
      case 1: put({0xE5, d}); break;                 // MOV A,d
      case 2: put({0xF5, d}); break;                 // MOV d,A
      case 3: put({0x85, d, direct()}); break;       // MOV d,d
      case 4: put({0xC5, d}); break;                 // XCH A,d
      case 5: put({0xC0, d, 0xD0, direct()}); break; // PUSH d, POP d
      case 6: put({0x05, d}); break;                 // INC d
      case 7: put({0xD5, d, 0x00}); break;           // DJNZ d,next
      case 8: put({0x43, d, v}); break;              // ORL d,#v
      case 9: put({0x53, d, v}); break;              // ANL d,#v
      case 10: put({0xB5, d, 0x00}); break;          // CJNE A,d,next
      case 11: put({0xD2, b}); break;                // SETB b
      case 12: put({0xC2, b}); break;                // CLR b
      case 13: put({0xB2, b}); break;                // CPL b
      case 14: put({0xA2, b, 0x92, 0x00}); break;    // MOV C,b; MOV 20.0,C
      case 15: put({0x20, b, 0x00}); break;          // JB b,next
      case 16: put({0x30, b, 0x00}); break;          // JNB b,next
      case 17: put({0x10, b, 0x00}); break;          // JBC b,next
      case 18: put({0x74, v}); break;                // MOV A,#v
      case 19: put({0xA4}); break;                   // MUL AB (four cycles)
      case 20: put({0xA6, d, 0x08}); break;          // MOV @R0,d; INC R0
      case 21: put({0xC0, 0xD0, 0x04, 0xD0, 0x30}); break;  // PUSH PSW, INC A, POP 30
      default: {                                     // a wait: DJNZ R7 over a few hundred cycles
        put({0x7F, int(1 + rng() % 200), 0xDF, 0xFE});
        break;
      }
    }
  }
  put({0x02, 0x01, 0x00});
}

// Starting points: timers in every mode, running or not, gated, counting
// pins; timer 2 in auto-reload, capture or as the baud clock; the serial
// port in each mode, with a byte on its way; INT0/INT1 edge or level. With
// `fast`, both timers in mode 2 reloaded from FD to FF, running: periods
// shorter than an instruction's four cycles.
void PutState(std::mt19937& rng, const Chip& chip, bool fast) {
  uint8_t* r = m.RAM[AREA_IRAM];
  for (unsigned a = 0x30; a < 0x7F; ++a) r[a] = uint8_t(rng());
  r[0x7F] = 0;  // the interrupt routines count in it
  r[SFR_SP] = 0x60;
  r[SFR_TMOD] = uint8_t(rng());
  if (rng() % 2) r[SFR_TMOD] &= 0x33;  // often neither gated nor counting pins
  r[SFR_TCON] = uint8_t(rng() & 0x55);  // TR0, TR1, IT0, IT1
  for (unsigned a : {SFR_TL0, SFR_TH0, SFR_TL1, SFR_TH1}) r[a] = uint8_t(0xF0 | rng());
  r[SFR_SCON] = uint8_t(rng() & 0xF0);
  r[SFR_PCON] = uint8_t(rng() & 0x80);
  r[SFR_IE] = uint8_t(rng() & 0xBF);
  r[SFR_IP] = uint8_t(rng() & 0x3F);
  r[SFR_P3] = uint8_t(rng() % 4 ? 0xFF : rng());
  r[SFR_P1] = uint8_t(rng() % 4 ? 0xFF : rng());
  if (fast) {
    r[SFR_TMOD] = 0x22;
    r[SFR_TCON] |= 0x50;
    r[SFR_TH0] = uint8_t(0xFD + rng() % 3);
    r[SFR_TH1] = uint8_t(0xFD + rng() % 3);
  }
  if (chip.datasheet_peripherals) {
    r[0xC8] = uint8_t(rng() & 0x3F);  // T2CON: RCLK, TCLK, EXEN2, TR2, C/T2, CP/RL2
    r[0xCA] = uint8_t(rng());
    r[0xCB] = uint8_t(0xF0 | rng());
    r[0xCC] = uint8_t(rng());
    r[0xCD] = uint8_t(0xF0 | rng());
    m.dev.p1 = r[SFR_P1];
    m.dev.p3 = r[SFR_P3];
  }
}

struct Outcome {
  MachineState state;
  int tx_bits;
  unsigned tx_clock, baud_ticks;
  uint8_t p1, p3, rx_byte, tx_byte;
  bool hold;
  std::vector<Seen> seen;
  bool operator==(const Outcome&) const = default;
};

// Runs the program 20000 steps one at a time or in runs of random lengths.
Outcome RunProgram(unsigned seed, const Chip& chip, bool compiled, bool observed, int watch, bool fast,
                   bool batched) {
  ResetMachine();
  SelectChip(chip);
  std::mt19937 rng(seed);
  PutProgram(rng);
  PutState(rng, chip, fast);
  if (compiled) {
    EXPECT_TRUE(CompileRange(0, 0x1FF));
  }
  g_seen.clear();
  AfterStepWatch = StepWatch{};
  SerialSentHook = SeenSerial;
  // The output pass: none; after every step (its watch not armed); or
  // called when a watched byte changes (the serial port, a port, or a
  // timer's count, which keeps the timers from being deferred).
  DrawOutputHook = watch ? SeenOutput : nullptr;
  if (watch > 1) {
    uint8_t* r = m.RAM[AREA_IRAM];
    ByteWatch& w = DrawOutputWatch;
    const std::vector<uint8_t*> at =
        watch == 2 ? std::vector<uint8_t*>{&r[SFR_SBUF], &r[SFR_SCON], &r[SFR_P1], &r[SFR_P3], &r[0x31], &r[0x31]}
                   : std::vector<uint8_t*>{&r[SFR_SBUF], &r[SFR_SCON], &r[SFR_TL0], &r[0x8D], &r[0xCC], &r[0x31]};
    w.n = int(at.size());
    for (int i = 0; i < w.n; ++i) {
      w.at[i] = at[size_t(i)];
      w.was[i] = *at[size_t(i)];
    }
    w.armed = true;
  }
  if (observed) SetAfterStepHook(SeenStep);
  for (unsigned done = 0; done < 20000;) {
    const unsigned n = 1 + rng() % (rng() % 8 ? 3000 : 5);
    if (batched) {
      done += unsigned(StepUntil(n, kNoStops));
    } else {
      for (unsigned k = 0; k < n; ++k) DoStep();
      done += n;
    }
  }
  SetAfterStepHook(nullptr);
  SerialSentHook = nullptr;
  DrawOutputHook = nullptr;
  return Outcome{StateNow(0x200, 0x200), m.dev.tx_bits, m.dev.tx_clock, m.dev.baud_ticks, m.dev.p1,
                 m.dev.p3, m.dev.rx_byte, m.dev.tx_byte, m.dev.hold, g_seen};
}

TEST_F(Schedule, RunsOfStepsSeeThePeripheralsAsStepsOneAtATime) {
  const struct {
    const Chip& chip;
    bool compiled, observed;
    int watch;
    bool fast;
  } cases[] = {
      {kChip8052, false, false, 0, false}, {kChip8052, true, false, 2, false},
      {kChip8052, true, true, 2, false},   {kChip8052, false, true, 1, false},
      {kChip8052, true, false, 3, false},  {kChip8052, true, false, 2, true},
      {kBoardChip, false, false, 0, false}, {kBoardChip, true, true, 2, false},
      {kBoardChip, false, false, 3, false}, {kBoardChip, true, false, 2, true},
      {kBoardChip, false, false, 0, true},
  };
  int with_serial = 0, with_interrupts = 0;
  for (const auto& c : cases)
    for (unsigned seed = 1; seed <= 30; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (c.chip.datasheet_peripherals ? " 8052" : " board")
                                      << (c.compiled ? " compiled" : "") << (c.observed ? " observed" : "")
                                      << " watch " << c.watch << (c.fast ? " fast" : ""));
      const Outcome one = RunProgram(seed, c.chip, c.compiled, c.observed, c.watch, c.fast, false);
      const Outcome runs = RunProgram(seed, c.chip, c.compiled, c.observed, c.watch, c.fast, true);
      ASSERT_TRUE(one == runs);
      for (const Seen& s : one.seen) with_serial += std::get<0>(s) == 2;
      with_interrupts += one.state.ram[0x7F] != 0;
    }
  // The programs did reach the serial port and the interrupts.
  EXPECT_GT(with_serial, 50);
  EXPECT_GT(with_interrupts, 20);
}

// A timer running on, read at every instruction in one run of steps:
// TL0 counts one a machine cycle from the cycle of SETB TR0 on, as s51
// counts it (the crosscheck's timer cases hold the model to s51), TF0
// rises in the instruction that takes TH0:TL0 past FFFF, and TH0 is 00.
TEST_F(Schedule, ACounterReadInARunIsUpToDateAtEveryInstruction) {
  for (bool compiled : {false, true}) {
    SCOPED_TRACE(compiled ? "compiled" : "decoded");
    SelectChip(kChip8052);
    // 0100 MOV TMOD,#01; MOV TH0,#FF; MOV TL0,#F0; SETB TR0; then eight
    // times MOV A,TL0 / MOV 30+k,A (a cycle each); MOV 40,TCON; MOV 41,TH0.
    PutRom(0x100, {0x75, 0x89, 0x01, 0x75, 0x8C, 0xFF, 0x75, 0x8A, 0xF0, 0xD2, 0x8C});
    unsigned at = 0x10B;
    for (int k = 0; k < 8; ++k) {
      PutRom(at, {0xE5, 0x8A, 0xF5, 0x30 + k});
      at += 4;
    }
    PutRom(at, {0x85, 0x88, 0x40, 0x85, 0x8C, 0x41, 0x80, 0xFE});
    if (compiled) {
      ASSERT_TRUE(CompileRange(0x100, at + 7));
    }
    m.PC = 0x100;
    EXPECT_EQ(StepUntil(4 + 16 + 2, kNoStops), 22u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(I(0x30 + unsigned(k)), uint8_t(0xF1 + 2 * k)) << k;
    EXPECT_EQ(I(0x40) & 0x20, 0x20);
    EXPECT_EQ(I(0x41), 0x00);
    EXPECT_EQ(I(SFR_TL0), 0x05);  // FFF0 + 21 cycles (the two MOVs take two each)
  }
}

// The parity flag, worked out only when PSW is read: MOV C,P, JB P, PUSH
// PSW and a look at PSW after the run (the console's register display) all
// see P as the accumulator's parity after the last change of A.
TEST_F(Schedule, ParityIsSeenByEveryReadOfPsw) {
  SelectChip(kChip8052);
  // 0100 MOV A,#07 (odd: P 1); MOV C,P; MOV 20.0,C; INC A (08: odd, P 1);
  //      JB P,+3; MOV 31,#EE; PUSH PSW; MOV A,#03 (even: P 0); MOV 21.0? :
  //      MOV C,P; MOV 08.1 (bit 21.1),C; MOV A,#01 (odd); SJMP $
  PutRom(0x100, {0x74, 0x07, 0xA2, 0xD0, 0x92, 0x00, 0x04, 0x20, 0xD0, 0x03, 0x75, 0x31, 0xEE,
                 0xC0, 0xD0, 0x74, 0x03, 0xA2, 0xD0, 0x92, 0x09, 0x74, 0x01, 0x80, 0xFE});
  SP() = 0x60;
  I(0x31) = 0;
  I(0x21) = 0xFF;
  m.PC = 0x100;
  EXPECT_EQ(StepUntil(11, kNoStops), 11u);
  EXPECT_EQ(I(0x20) & 1, 1);       // MOV C,P after MOV A,#07
  EXPECT_EQ(I(0x31), 0x00);        // JB P jumped (08 has one bit set)
  EXPECT_EQ(I(0x61) & PSW_P, PSW_P);  // PUSH PSW pushed P set
  EXPECT_EQ(I(0x21) & 2, 0);       // MOV C,P after MOV A,#03
  EXPECT_EQ(PSW() & PSW_P, PSW_P); // after the run: A is 01
}

// On the board chip a run skips the interrupt check while the bytes that
// decide it stay as the last check left them, also with EA set: a request
// that an instruction of the run raises (TI in SCON, IE0 in TCON, each with
// its source enabled) must still vector right after that instruction, as
// in steps taken one at a time.
TEST_F(Schedule, ARequestRaisedInARunWithEaSetVectorsAtOnce) {
  struct Case {
    const char* what;
    uint8_t ie;
    uint8_t bit;      // the request flag SETB raises
    unsigned vector;
  };
  for (const Case& c : {Case{"TI", 0x90, 0x99, 0x23}, Case{"IE0", 0x81, 0x89, 0x03}}) {
    for (bool in_run : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (in_run ? " in a run" : " one step at a time"));
      SelectChip(kBoardChip);
      // the vector: MOV 30,#AA; SJMP $
      PutRom(c.vector, {0x75, 0x30, 0xAA, 0x80, 0xFE});
      // 0100 MOV IE,#ie; NOP; NOP; SETB flag; INC 31; SJMP $
      PutRom(0x100, {0x75, 0xA8, c.ie, 0x00, 0x00, 0xD2, c.bit, 0x05, 0x31, 0x80, 0xFE});
      SP() = 0x60;
      I(0x30) = I(0x31) = 0;
      m.PC = 0x100;
      if (in_run) {
        EXPECT_EQ(StepUntil(12, kNoStops), 12u);
      } else {
        for (int k = 0; k < 12; ++k) DoStep();
      }
      EXPECT_EQ(I(0x30), 0xAA);       // the routine ran
      EXPECT_EQ(I(0x31), 0x00);       // before the instruction after SETB
      EXPECT_EQ(I(0x61), 0x07);       // the return address pushed: 0107
      EXPECT_EQ(I(0x62), 0x01);
      EXPECT_EQ(m.PC, c.vector + 3);  // in the routine's SJMP $
    }
  }
}

// Timer 2 as a counter takes a 1-to-0 transition of T2 (P1.0): a pin the
// program drove low while C/T2 was clear is no transition once C/T2 is set,
// and each fall after that counts one. With the timers deferred, and with
// an output hook that looks after every instruction (its watch not armed),
// which keeps them from being deferred while they do nothing; in a run and
// one step at a time.
TEST_F(Schedule, TimerTwoCountsOnlyFallsOfT2AfterCountingStarts) {
  for (bool looked : {false, true})
    for (bool in_run : {true, false}) {
      SCOPED_TRACE(std::string(looked ? "looked at" : "deferred") + (in_run ? ", in a run" : ", one step at a time"));
      SelectChip(kChip8052);
      PutRom(0x100, {0x75, 0x90, 0xFE,   // MOV P1,#FE: T2 low, C/T2 clear
                     0x75, 0x90, 0xFE,   // MOV P1,#FE (TL2 0 from the reset)
                     0x75, 0xC8, 0x06,   // MOV T2CON,#06: C/T2, TR2
                     0x00, 0x00,         // NOP, NOP
                     0x85, 0xCC, 0x30,   // MOV 30,TL2
                     0xD2, 0x90,         // SETB P1.0
                     0xC2, 0x90,         // CLR P1.0: a fall
                     0x00,               // NOP
                     0xD2, 0x90, 0x00,   // SETB P1.0, NOP
                     0xC2, 0x90, 0x00,   // CLR P1.0: another, NOP
                     0x85, 0xCC, 0x31,   // MOV 31,TL2
                     0x80, 0xFE});       // SJMP $
      if (looked) {
        DrawOutputHook = [](int) {};
        DrawOutputWatch.armed = false;
      }
      I(0x30) = I(0x31) = 0xEE;
      m.PC = 0x100;
      if (in_run) {
        EXPECT_EQ(StepUntil(19, kNoStops), 19u);
      } else {
        for (int k = 0; k < 19; ++k) DoStep();
      }
      DrawOutputHook = nullptr;
      EXPECT_EQ(I(0x30), 0x00);
      EXPECT_EQ(I(0x31), 0x02);
    }
}

// T2CON changed out of line (by the console between runs, by the output
// hook, by the after-step hook) so that timer 2 takes T2EX (P1.1): the low
// level the program wrote before is no fall, the next fall captures TL2
// and TH2 and sets EXF2, though P1's writes went unreported before.
TEST_F(Schedule, TimerTwoTakesT2exFromAT2conChangedOutOfLine) {
  enum How { kBetweenRuns, kOutputHook, kAfterStepHook };
  for (How how : {kBetweenRuns, kOutputHook, kAfterStepHook}) {
    SCOPED_TRACE(how == kBetweenRuns ? "between runs" : how == kOutputHook ? "output hook" : "after-step hook");
    SelectChip(kChip8052);
    uint8_t* r = m.RAM[AREA_IRAM];
    PutRom(0x100, {0x00,               // NOP
                   0x75, 0x90, 0xFD,   // MOV P1,#FD: T2EX low, T2CON 0
                   0x75, 0x30, 0x01,   // MOV 30,#1: the hooks take T2EX here
                   0x00,               // NOP
                   0x85, 0xC8, 0x31,   // MOV 31,T2CON
                   0xD2, 0x91,         // SETB P1.1
                   0xC2, 0x91,         // CLR P1.1: a fall
                   0x00,               // NOP
                   0x80, 0xFE});       // SJMP $
    r[0xCC] = 0x34;  // TL2
    r[0xCD] = 0x12;  // TH2
    r[0x30] = 0;
    m.PC = 0x100;
    EXPECT_EQ(StepUntil(2, kNoStops), 2u);
    // Capture, EXEN2 (once).
    static constexpr auto take_t2ex = [] {
      uint8_t& t2con = m.RAM[AREA_IRAM][SFR_T2CON];
      if (m.RAM[AREA_IRAM][0x30] == 1 && !(t2con & 0x08)) t2con = 0x09;
    };
    if (how == kBetweenRuns) {
      r[0x30] = 1;
      take_t2ex();
      r[0x30] = 0;
    } else if (how == kOutputHook) {
      DrawOutputHook = [](int) {
        take_t2ex();
        for (int i = 0; i < ByteWatch::kFixed; ++i) DrawOutputWatch.was[i] = *DrawOutputWatch.at[i];
      };
      ByteWatch& w = DrawOutputWatch;
      w.n = ByteWatch::kFixed;
      for (int i = 0; i < w.n; ++i) w.at[i] = &r[0x30];
      for (int i = 0; i < w.n; ++i) w.was[i] = r[0x30];
      w.armed = true;
    } else {
      SetAfterStepHook([] {
        take_t2ex();
        AfterStepWatch.was = StepWatchWord();
      });
      AfterStepWatch.was = ~uint64_t(0);  // called after the first step
    }
    EXPECT_EQ(StepUntil(7, kNoStops), 7u);
    SetAfterStepHook(nullptr);
    DrawOutputHook = nullptr;
    EXPECT_EQ(m.PC, 0x110u);
    EXPECT_EQ(I(0x31), 0x09);               // no capture yet
    EXPECT_EQ(r[SFR_T2CON] & 0x40, 0x40);   // EXF2
    EXPECT_EQ(r[0xCA], 0x34);               // RCAP2L
    EXPECT_EQ(r[0xCB], 0x12);               // RCAP2H
  }
  // Changed between runs, with the fall the next run's first instruction.
  SelectChip(kChip8052);
  uint8_t* r = m.RAM[AREA_IRAM];
  PutRom(0x100, {0x00, 0xC2, 0x91, 0x00, 0x80, 0xFE});  // NOP; CLR P1.1: a fall; NOP; SJMP $
  r[0xCC] = 0x56;
  r[0xCD] = 0x78;
  m.PC = 0x100;
  EXPECT_EQ(StepUntil(1, kNoStops), 1u);
  r[SFR_T2CON] = 0x09;
  EXPECT_EQ(StepUntil(3, kNoStops), 3u);
  EXPECT_EQ(r[SFR_T2CON] & 0x40, 0x40);
  EXPECT_EQ(r[0xCA], 0x56);
  EXPECT_EQ(r[0xCB], 0x78);
}

}  // namespace
