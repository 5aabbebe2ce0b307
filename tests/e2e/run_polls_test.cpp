// A running program meets each key of a {RUN} line at the poll the script
// names, and a breakpoint stops it at its instruction, on both step paths:
// a program that counts its own instructions in DPTR shows exactly how many
// ran. (Runs step without polling where the script vouches that the polls
// find nothing.)

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e_util.h"

namespace {

// 0000 INC DPTR / 0001 SJMP 0000: DPTR counts the INCs.
const char* kCounter = ":03000000A380FDDD\n:00000001FF\n";

// DPL and DPH from the "0080:" row of a DI dump, and PC from the last
// register row before it.
struct Seen {
  unsigned dptr = ~0u;
  unsigned pc = ~0u;
};
Seen Read(const std::string& out) {
  Seen s;
  for (const std::string& line : Lines(out)) {
    unsigned sp, pc, dpl, dph, p80;
    if (std::sscanf(line.c_str(), "0080: %x %x %x %x", &p80, &sp, &dpl, &dph) == 4) s.dptr = dph << 8 | dpl;
    // " A B R0..R7 IE IP TCON SP PC PSW": PC is the 15th field.
    unsigned f[14];
    if (std::sscanf(line.c_str(), " %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x", &f[0], &f[1], &f[2], &f[3],
                    &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &f[12], &f[13], &pc) == 15)
      s.pc = pc;
  }
  return s;
}

class RunPolls : public ::testing::TestWithParam<bool> {
 protected:
  Seen Run(const std::string& lines) {
    // One directory per test and call: the tests run side by side.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    std::string dir = ScratchDir("polls_" + name + "_" + std::to_string(runs_++));
    WriteFile(dir + "/CNT.HEX", kCounter);
    SimRun r = RunSim(std::string(kStartN) + "L CNT.HEX\n" + (GetParam() ? "COMPILE\n0\n7FF\n" : "") + lines +
                          "DI 80 8F\n",
                      {}, dir, false);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Read(r.out);
  }

 private:
  int runs_ = 0;
};

TEST_P(RunPolls, EscAtPollNPlusOneEndsTheRunAfterThatManyInstructions) {
  // Polls on both sides of the window's clock polls, the terminal's, and
  // long waits.
  for (unsigned n : {0u, 1u, 2u, 254u, 255u, 256u, 1023u, 1024u, 4095u, 4096u, 100001u}) {
    SCOPED_TRACE(n);
    Seen s = Run("G\n{RUN}{WAIT " + std::to_string(n) + "}{ESC}\n");
    const unsigned ran = n + 1;  // the poll that sees Esc is followed by its step
    EXPECT_EQ(s.dptr, (ran + 1) / 2);
    EXPECT_EQ(s.pc, ran % 2);
  }
}

TEST_P(RunPolls, KeysBetweenWaitsEachCountAPoll) {
  // F5 (interrupt 0, not enabled) and F1 (the DIP switches) are polls that
  // find a key; the run goes on after them.
  Seen s = Run("G\n{RUN}{WAIT 300}{F5}{WAIT 77}{F1}{WAIT 1000}{ESC}\n");
  const unsigned ran = 300 + 1 + 77 + 1 + 1000 + 1;
  EXPECT_EQ(s.dptr, (ran + 1) / 2);
  EXPECT_EQ(s.pc, ran % 2);
}

TEST_P(RunPolls, BreakpointsStopAtTheirInstruction) {
  // Stopped at 0001 after the first INC, then after each round.
  Seen s = Run("H 1 0001\nG\n{RUN}{WAIT 50000}{ESC}\nG\n{RUN}{WAIT 50000}{ESC}\nG\n{RUN}{WAIT 50000}{ESC}\n");
  EXPECT_EQ(s.dptr, 3u);
  EXPECT_EQ(s.pc, 1u);
  // The end address stops the run too: G to 0000 runs until PC is past it.
  s = Run("G0 0\n");
  EXPECT_EQ(s.dptr, 1u);
  EXPECT_EQ(s.pc, 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, RunPolls, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "compiled" : "decoded"; });

}  // namespace
