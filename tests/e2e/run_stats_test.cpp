// --stats: after each G, P or T the instructions it ran and their machine
// cycles on standard error, on both chips and every step path (decoded,
// pre-decoded after COMPILE, paced, the checked steps of --stack-check),
// against cycles counted by hand from the data sheet and against s51's
// counts for an SDCC program; and nothing else changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

// A program whose instructions all take the data sheet's time on both chips
// (none of the rows whose table time differs from the 8052's), with the
// machine cycles of each:
//   0000 MOV R7,#05   1        0008 LCALL 000E  2
//   0002 MOV A,#00    1        000B LJMP 000B   (the end: H1 000B)
//   0004 INC A        1        000E NOP         1
//   0005 MUL AB       4        000F RET         2
//   0006 DJNZ R7,0004 2
// G0 runs 2 + 5 * 3 + 3 = 20 instructions in 1 + 1 + 5 * (1 + 4 + 2) + 2 +
// 1 + 2 = 42 cycles; T0 3 runs the first three in 3; P at 0008 runs the
// call through its RET: 3 instructions in 5 cycles.
const std::vector<int> kProgram = {0x7F, 0x05, 0x74, 0x00, 0x04, 0xA4, 0xDF, 0xFC, 0x12, 0x00,
                                   0x0E, 0x02, 0x00, 0x0B, 0x00, 0x22};

std::string Program() { return EpLines(0, kProgram) + "H1 000B\n"; }

// The lines of standard error that --stats wrote.
std::vector<std::string> StatLines(const std::string& err) {
  std::vector<std::string> v;
  for (const std::string& line : Lines(err))
    if (line.find(" ran ") != std::string::npos) v.push_back(line);
  return v;
}

TEST(RunStats, CountsInstructionsAndDataSheetCyclesOnEveryPath) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* before;  // script lines before the runs
  } const cases[] = {
      {"board chip, decoded", {}, ""},
      {"board chip, pre-decoded", {}, "COMPILE\n0\n0F\n"},
      {"board chip, paced", {"--speed=50"}, ""},
      {"board chip, pre-decoded and paced", {"--speed=50"}, "COMPILE\n0\n0F\n"},
      {"board chip, pre-decoded, checked steps", {"--stack-check"}, "COMPILE\n0\n0F\n"},
      {"8052, decoded", {"--standard"}, ""},
      {"8052, pre-decoded", {"--standard"}, "COMPILE\n0\n0F\n"},
      {"8052, pre-decoded and paced", {"--standard", "--speed=50"}, "COMPILE\n0\n0F\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--stats");
    SimRun r = RunSim(std::string(kStartN) + Program() + c.before + "G0\nT0 3\nP8\nQUIT\nN\n", args, "", false);
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(StatLines(r.err), (std::vector<std::string>{"sim51: G ran 20 instructions, 42 machine cycles",
                                                          "sim51: T ran 3 instructions, 3 machine cycles",
                                                          "sim51: P ran 3 instructions, 5 machine cycles"}))
        << c.what << "\n" << r.err;
  }
}

// A run cut by --limit tells what it ran, the limit's own line first.
TEST(RunStats, RunStoppedAtTheLimitCountsWhatRan) {
  SimRun r = RunSim(std::string(kStartN) + Program() + "G0\nQUIT\nN\n", {"--stats", "--limit=6"}, "", false);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"sim51: G stopped at the limit of 6 instructions (PC 0005)",
                                                    "sim51: G ran 6 instructions, 10 machine cycles"}))
      << r.err;
}

// Standard output and the screen are those of a run without --stats, and
// standard error differs only by the statistics.
TEST(RunStats, LeavesTranscriptAndScreenAsTheyAre) {
  for (const char* chip : {"", "--standard"}) {
    const std::string script = std::string(kStartN) + Program() + "G0\nT0 3\nP8\nDI\nQUIT\nN\n";
    std::vector<std::string> plain, stats = {"--stats"};
    if (*chip) plain.push_back(chip), stats.push_back(chip);
    SimRun a = RunSim(script, plain);
    SimRun b = RunSim(script, stats);
    EXPECT_EQ(a.out, b.out) << chip;
    EXPECT_EQ(ReadFile(a.dir + "/screen.png"), ReadFile(b.dir + "/screen.png")) << chip;
    EXPECT_EQ(a.err, "") << chip;
    EXPECT_EQ(StatLines(b.err).size(), 3u) << chip << "\n" << b.err;
    EXPECT_EQ(Lines(b.err).size(), 3u) << chip << "\n" << b.err;
  }
}

// An SDCC program with timer 0's interrupt running (its hardware calls
// count) and no serial port: the build of sim51 that times the hardware
// call as s51 does runs as many instructions and machine cycles as s51
// reports (s51's Inst counts one more: the fetch at the breakpoint; its
// ticks are 12 a machine cycle).
TEST(RunStats, AgreesWithS51OnAnSdccProgram) {
  REQUIRE_TOOL("sdcc", "packihx", "s51");
  const std::string dir = ScratchDir("run_stats_s51");
  WriteFile(dir + "/prog.c",
            "#include <8052.h>\n"
            "volatile unsigned int ticks;\n"
            "volatile unsigned long r;\n"
            "void tick(void) __interrupt(1) { ++ticks; }\n"
            "unsigned long fib(unsigned char n) {\n"
            "  unsigned long a = 0, b = 1, t;\n"
            "  while (n--) { t = a + b; a = b; b = t; }\n"
            "  return a;\n"
            "}\n"
            "void done(void) { for (;;); }\n"
            "void main(void) {\n"
            "  unsigned char i;\n"
            "  TMOD = 0x02; TH0 = 0x38; ET0 = 1; EA = 1; TR0 = 1;\n"
            "  for (i = 0; i < 120; i++) r += fib(i) * i;\n"
            "  EA = 0;\n"
            "  done();\n"
            "}\n");
  const std::string build = "cd '" + dir + "' && sdcc -mmcs51 prog.c >build.log 2>&1 && packihx prog.ihx >P.HEX 2>>build.log";
  ASSERT_EQ(std::system(build.c_str()), 0) << ReadFile(dir + "/build.log");
  std::string end;
  for (const std::string& line : Lines(ReadFile(dir + "/prog.map"))) {
    char addr[16], name[64];
    if (std::sscanf(line.c_str(), " C: %15s %63s", addr, name) == 2 && std::string(name) == "_done")
      end = std::string(addr).substr(4);
  }
  ASSERT_EQ(end.size(), 4u) << "no _done in prog.map";
  const std::string s51 = "cd '" + dir + "' && printf 'break 0x" + end +
                          "\\nrun\\nstate\\nquit\\n' | s51 -t 8052 -q prog.ihx >s51.out 2>&1";
  ASSERT_EQ(std::system(s51.c_str()), 0);
  unsigned long long inst = 0, ticks = 0;
  for (const std::string& line : Lines(ReadFile(dir + "/s51.out"))) {
    std::sscanf(line.c_str(), "Inst= %llu", &inst);
    std::sscanf(line.c_str(), "Simulated %llu ticks", &ticks);
  }
  ASSERT_GT(inst, 1000u) << ReadFile(dir + "/s51.out");
  SimRun r = RunSim(std::string(kStartN) + "L P.HEX\nH1 " + end + "\nG0\nQUIT\nN\n", {"--standard", "--stats"}, dir,
                    false, SIM51_S51TIMING_BIN);
  EXPECT_EQ(StatLines(r.err), (std::vector<std::string>{"sim51: G ran " + std::to_string(inst - 1) +
                                                        " instructions, " + std::to_string(ticks / 12) +
                                                        " machine cycles"}))
      << r.err;
  EXPECT_EQ(ticks % 12, 0u);
}

}  // namespace
