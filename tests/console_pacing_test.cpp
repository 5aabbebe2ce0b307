// Paced runs against a fake host clock: the slices between waits, the
// waits' lengths, the catch-up after a stall, a host too slow for the
// factor, the speed keys, and a paced run that sees and shows what a run at
// max does. No test here waits on the wall clock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "console/pacing.h"
#include "console/runctl.h"
#include "console_util.h"
#include "core/step.h"
#include "platform/backend.h"
#include "platform/hosttime.h"
#include "platform/keyboard.h"
#include "platform/surface.h"

namespace {

// The host's clock as the test has it: it moves only when the run waits
// (to the deadline), when the test makes it jump, and, for a host of
// limited speed, with the simulated time the run has carried out.
struct FakeHost {
  struct Wait {
    uint64_t from, until;  // host time at the call and the deadline asked
    double periods;        // the run's simulated time then (clock units)
  };
  static inline uint64_t now = 0;
  static inline std::vector<Wait> waits;
  // Host nanoseconds that one clock unit of simulated work costs (0: free).
  static inline double work_ns = 0;
  static inline double worked = 0;
  // Added to the clock once, at the wait with this index (a stall).
  static inline size_t stall_at = SIZE_MAX;
  static inline uint64_t stall_ns = 0;

  static uint64_t Now() {
    const double t = ElapsedPeriods();
    if (work_ns > 0 && t > worked) now += uint64_t((t - worked) * work_ns);
    worked = t;
    return now;
  }
  static void WaitUntil(uint64_t deadline) {
    Now();
    waits.push_back({now, deadline, ElapsedPeriods()});
    if (deadline > now) now = deadline;
    if (waits.size() - 1 == stall_at) now += stall_ns;
  }
  static void SleepUntil(uint64_t deadline) {
    if (deadline > now) now = deadline;
  }
  static void Reset() {
    now = 1000000000;  // any start
    waits.clear();
    work_ns = 0;
    worked = ElapsedPeriods();
    stall_at = SIZE_MAX;
    stall_ns = 0;
  }
};

// DJNZ R7,$ / DJNZ R7,0000: two machine cycles (24 clock units) each.
void PutTwoCycleLoop() { PutMem(AREA_ROM, 0, {0xDF, 0xFE, 0xDF, 0xFC}); }

class PacingTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    FakeHost::Reset();
    set_host_time({FakeHost::Now, FakeHost::WaitUntil, FakeHost::SleepUntil});
    SetRunClockMHz(12);
    SetRunSpeed(1);
    NoKeys();
  }
  // A run that no key stops: polls that find nothing.
  static void NoKeys() { platform_use_script("{RUN}{WAIT 1000000000}\nend\n"); }
  void TearDown() override {
    set_host_time({nullptr, nullptr, nullptr});
    SetRunSpeed(0);
    SetRunClockMHz(12);
    SetRunLimit(0);
    ConsoleTest::TearDown();
  }
  // G over `instructions` instructions of the loop, stopped by the limit.
  static void GoFor(unsigned long instructions) {
    SetRunLimit(instructions);
    NoKeys();
    FakeHost::worked = ElapsedPeriods();
    Run(Go, "G0");
    SetRunLimit(0);
  }
};

TEST_F(PacingTest, EachSliceWaitsUntilTheWallClockHasCaughtUpWithIt) {
  // At any factor and oscillator the wall time after each wait is the
  // simulated time at that rate, slices are 4 ms of wall time, and
  // the run never waits longer than a slice and an instruction.
  const struct {
    double factor, mhz;
  } cases[] = {{1, 12}, {10, 12}, {0.5, 11.0592}, {0.01, 12}, {100, 24}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.factor << "x at " << c.mhz << " MHz");
    ResetMachine();
    PutTwoCycleLoop();
    FakeHost::Reset();
    SetRunClockMHz(c.mhz);
    SetRunSpeed(c.factor);
    const uint64_t start = FakeHost::now;
    const double periods0 = ElapsedPeriods();
    const double ns_per_period = 1000.0 / (c.mhz * c.factor);
    const double slice_periods = 4e6 / ns_per_period;
    const unsigned long kSteps = std::max(200000ul, (unsigned long)(5 * slice_periods / 24));
    GoFor(kSteps);
    ASSERT_GE(FakeHost::waits.size(), size_t(kSteps * 24 / slice_periods) - 1);
    double last = periods0;
    for (const auto& w : FakeHost::waits) {
      const double sim_ns = (w.periods - periods0) * ns_per_period;
      EXPECT_NEAR(double(w.until - start), sim_ns, 1.0);
      // From one wait to the next: a slice, passed by less than one
      // instruction.
      EXPECT_GE(w.periods - last, slice_periods - 1e-6);
      EXPECT_LT(w.periods - last, slice_periods + 24);
      last = w.periods;
    }
    // A factor of 1 at 12 MHz: 2000 two-cycle instructions a slice, 4 ms a wait.
    if (c.factor == 1 && c.mhz == 12) {
      for (size_t i = 1; i < FakeHost::waits.size(); ++i) {
        EXPECT_EQ(FakeHost::waits[i].periods - FakeHost::waits[i - 1].periods, 48000.0);
        EXPECT_EQ(FakeHost::waits[i].until - FakeHost::waits[i - 1].until, 4000000u);
      }
    }
    EXPECT_EQ(m.CLOCK - 0, 24.0 * kSteps);  // the same instructions as ever
  }
}

// After COMPILE the board chip's clock stands still, but a paced run still
// goes by the machine cycles of what it runs: the same waits as decoded.
TEST_F(PacingTest, ARunFromThePredecodedListKeepsThePace) {
  std::vector<FakeHost::Wait> decoded;
  for (bool compiled : {false, true}) {
    SCOPED_TRACE(compiled);
    ResetMachine();
    PutTwoCycleLoop();
    if (compiled) {
      ASSERT_TRUE(CompileRange(0, 3));
    }
    FakeHost::Reset();
    const uint64_t start = FakeHost::now;
    GoFor(20000);
    ASSERT_EQ(FakeHost::waits.size(), 10u);  // every 2000 instructions, the last one included
    for (auto& w : FakeHost::waits) {
      w.until -= start;
      w.periods = 0;
    }
    EXPECT_EQ(m.CLOCK, compiled ? 0.0 : 24.0 * 20000);
    if (!compiled) decoded = FakeHost::waits;
  }
  for (size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(FakeHost::waits[i].until, decoded[i].until) << i;
  FreeCompileList();
  m.CompileFlag = 0;
}

TEST_F(PacingTest, PStepsOverACallAtThePaceToo) {
  // 0000 LCALL 0100 / 0003 NOP; 0100: DJNZ R7,$ 256 times, DJNZ R6 back, RET.
  PutMem(AREA_ROM, 0x000, {0x12, 0x01, 0x00, 0x00});
  PutMem(AREA_ROM, 0x100, {0x7E, 0x10, 0xDF, 0xFE, 0xDE, 0xFC, 0x22});
  Run(Step, "P0");
  EXPECT_EQ(m.PC, 3u);
  ASSERT_FALSE(FakeHost::waits.empty());
  // 16 x 256 DJNZ R7 and 16 DJNZ R6, two cycles each: 8.2 ms at 12 MHz.
  const uint64_t waited = FakeHost::waits.back().until - FakeHost::waits.front().from;
  EXPECT_GT(waited, 6000000u);
  EXPECT_LE(waited, 8300000u);
}

TEST_F(PacingTest, AStallIsMadeUpForByAtMostOneFrame) {
  PutTwoCycleLoop();
  FakeHost::stall_at = 5;
  FakeHost::stall_ns = 1000000000;  // the window was dragged for a second
  GoFor(100000);
  ASSERT_GT(FakeHost::waits.size(), 20u);
  // After the stall the run goes flat out (its deadlines have passed, so
  // it does not wait) for one frame of simulated time, rounded up to whole
  // slices, past the slice that found it behind; then it waits again.
  const auto& stalled = FakeHost::waits[5];
  const size_t next = 6;
  const double caught_up_ns = (FakeHost::waits[next].periods - stalled.periods) * 1000.0 / 12;
  EXPECT_GE(caught_up_ns, 1e9 / 60 + 4e6);
  EXPECT_LE(caught_up_ns, 1e9 / 60 + 2 * 4e6);
  EXPECT_EQ(FakeHost::waits[next].until, stalled.until + 1000000000 - uint64_t(1e9 / 60) +
                                             uint64_t(caught_up_ns) - 4000000);
  // Then the slices are as before.
  for (size_t i = next + 1; i < FakeHost::waits.size(); ++i) {
    EXPECT_EQ(FakeHost::waits[i].periods - FakeHost::waits[i - 1].periods, 48000.0);
    EXPECT_EQ(FakeHost::waits[i].until - FakeHost::waits[i - 1].until, 4000000u);
  }
}

TEST_F(PacingTest, AHostTooSlowForTheFactorRunsAsFastAsItCanAndSaysSo) {
  // The host carries out 10 million machine cycles a second; 100x at 12
  // MHz asks for 100 million.
  PutTwoCycleLoop();
  SetRunSpeed(100);
  FakeHost::work_ns = 100.0 / 12;
  GoFor(5000000);  // 10 million cycles: a second of the host's time
  EXPECT_TRUE(FakeHost::waits.empty());  // never behind the wall clock, never a wait
  const std::string shown = LastRunSpeedText();
  EXPECT_NE(shown.find("12 MHz, 100x, running at 10"), std::string::npos) << shown;
  EXPECT_NE(shown.find("as fast as this computer can"), std::string::npos) << shown;
}

TEST_F(PacingTest, TheSpeedKeysStepThroughTheFactorsDuringARun) {
  const struct {
    double from;
    int scan;
    double to;
  } cases[] = {
      {1, 0x42, 2},     {2, 0x42, 5},      {50, 0x42, 100}, {100, 0x42, 0}, {0, 0x42, 0},
      {1, 0x41, 0.5},   {0.02, 0x41, 0.01}, {0.01, 0x41, 0.01}, {0, 0x41, 100},
      {0.3, 0x42, 0.5}, {0.3, 0x41, 0.2},  {1, 0x43, 0},    {0, 0x44, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.scan);
    SetRunSpeed(c.from);
    EXPECT_EQ(RunSpeedKey(c.scan), c.scan != 0x44);
    EXPECT_DOUBLE_EQ(RunSpeed(), c.to);
  }
  // F9 goes back from max to the factor last chosen.
  SetRunSpeed(10);
  RunSpeedKey(0x43);
  EXPECT_EQ(RunSpeed(), 0);
  RunSpeedKey(0x43);
  EXPECT_EQ(RunSpeed(), 10);
  SetRunSpeed(0.5);
  EXPECT_EQ(IdleSpeedText(), "sim51 - 12 MHz, 0.5x");
  SetRunSpeed(0);
  SetRunClockMHz(11.0592);
  EXPECT_EQ(IdleSpeedText(), "sim51 - 11.0592 MHz, max");

  // During a run: F8 doubles the instructions of each 4 ms slice from the
  // slice after the key on; F9 then runs flat out with no wait at all.
  SetRunClockMHz(12);
  SetRunSpeed(1);
  ResetMachine();
  PutTwoCycleLoop();
  platform_use_script("{RUN}{WAIT 9999}{F8}{WAIT 19999}{F9}{WAIT 50000}{ESC}\nend\n");
  const double p0 = ElapsedPeriods();
  Run(Go, "G0");
  EXPECT_EQ(m.CLOCK, 24.0 * (10000 + 20000 + 50000 + 1));
  // F8 comes at the 10000th poll, F9 at the 30000th: slices of 2000
  // instructions up to the key, 4000 from it on, none after F9.
  std::vector<double> at;
  for (const auto& w : FakeHost::waits) at.push_back((w.periods - p0) / 24);
  std::vector<double> want;
  for (int k = 2000; k <= 8000; k += 2000) want.push_back(k);
  for (int k = 9999 + 4000; k < 30000; k += 4000) want.push_back(k);
  EXPECT_EQ(at, want);
  for (size_t i = 5; i < FakeHost::waits.size(); ++i)
    EXPECT_EQ(FakeHost::waits[i].until - FakeHost::waits[i - 1].until, 4000000u);
  EXPECT_EQ(RunSpeed(), 0);
}

// Everything a run shows or leaves behind: the console, the screen's
// pixels, memory, registers, the clock, and the keys taken.
struct Seen {
  std::string console;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> memory;
  unsigned pc;
  double clock;
  unsigned keys;
  bool operator==(const Seen&) const = default;
};

Seen RunBoardScript(const std::string& keys) {
  ResetMachine();
  ResetConsole();
  ResetOutput();
  ResetInput();
  gfx_reset();
  BelowConsoleHook = DrawBoardBelow;
  DrawOutputHook = OutputAfterInstruction;
  m.RAM[0][SFR_SP] = 7;
  Redraw(1);
  // MOV A,P1 / MOV P3,A / INC R6 / CJNE R6,#0,0000 / INC P2 / SJMP 0000:
  // DIP bank 1 (P1) copied to LED bar 2 (P3), P2 counting on the matrix.
  PutMem(AREA_ROM, 0, {0xE5, 0x90, 0xF5, 0xB0, 0x0E, 0xBE, 0x00, 0xF8, 0x05, 0xA0, 0x80, 0xF4});
  platform_use_script("{RUN}" + keys + "\nend\n");
  const unsigned keys0 = key_serial();
  char g[] = "G0";
  Go(g);
  gfx_sync();
  Seen s;
  for (int r = 0; r < 29; ++r) s.console.append(con.ScreenBuf[r], 80);
  s.pixels.assign(&surface.pix[0][0], &surface.pix[0][0] + sizeof surface.pix);
  for (int a = 0; a < 3; ++a) s.memory.insert(s.memory.end(), m.RAM[a], m.RAM[a] + AREA_STORAGE);
  s.pc = m.PC;
  s.clock = m.CLOCK;
  s.keys = key_serial() - keys0;
  DrawOutputHook = nullptr;
  return s;
}

TEST_F(PacingTest, APacedRunSeesAndShowsWhatARunAtMaxDoes) {
  // The speed keys take a poll each, as F10 does, which nothing uses.
  const std::string keys =
      "{WAIT 3000}{F1}{WAIT 100}3{WAIT 5000}{F8}{WAIT 2000}5{F9}{WAIT 4000}{F7}{WAIT 100}7"
      "{WAIT 30000}{F2}1{WAIT 3000}{ESC}";
  std::string same_polls = keys;
  for (const char* key : {"{F7}", "{F8}", "{F9}"})
    for (size_t at; (at = same_polls.find(key)) != std::string::npos;) same_polls.replace(at, 4, "{F10}");
  SetRunSpeed(0);
  const Seen at_max = RunBoardScript(same_polls);
  EXPECT_TRUE(FakeHost::waits.empty());
  EXPECT_EQ(at_max.memory[SFR_P3], 0x28 ^ 0x80);  // switches 3 and 5 and 7 flipped
  for (double factor : {1.0, 0.05, 2.0}) {
    SCOPED_TRACE(factor);
    FakeHost::Reset();
    SetRunSpeed(factor);
    const Seen paced = RunBoardScript(keys);
    EXPECT_FALSE(FakeHost::waits.empty());
    EXPECT_TRUE(paced == at_max);
  }
}

}  // namespace
