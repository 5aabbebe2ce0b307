// The C benchmarks of bench/c (Dhrystone 2.1 and CoreMark, built with SDCC
// by bench/c/build.sh from their published sources) in sim51 --standard:
// each prints its own validation; and where s51 is installed, both send
// through the serial port what s51 sends. The sources are not part of the
// project: they are looked for in ../shared/bench-src beside the source
// tree (or in $SIM51_BENCH_SRC), and the test is skipped without them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

constexpr int kRuns = 300;       // Dhrystone's runs
constexpr int kIterations = 1;   // CoreMark's

std::string BenchSources() {
  const char* env = std::getenv("SIM51_BENCH_SRC");
  std::string dir = env && *env ? env : SIM51_SOURCE_DIR "/../shared/bench-src";
  struct stat st;
  return stat((dir + "/coremark/core_main.c").c_str(), &st) == 0 &&
                 stat((dir + "/dhrystone/v2.1/dhry_1.c").c_str(), &st) == 0
             ? dir
             : "";
}

// Builds both into `out`; false (with the log in *log) when it failed.
bool Build(const std::string& src, const std::string& out, std::string* log) {
  const std::string cmd = "sh '" SIM51_SOURCE_DIR "/bench/c/build.sh' --runs " + std::to_string(kRuns) +
                          " --iterations " + std::to_string(kIterations) + " --out '" + out + "' '" + src +
                          "' >'" + out + ".log' 2>&1";
  const bool ok = std::system(cmd.c_str()) == 0;
  *log = ReadFile(out + ".log");
  return ok;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  const size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Runs the benchmark in folder `dir` (P.HEX, END) to its end in sim51 `bin`
// and returns what it sent.
std::string RunSim51(const std::string& dir, const std::string& bin) {
  const std::string end = Trim(Lines(ReadFile(dir + "/END")).at(0));
  SimRun r = RunSim(std::string(kStartN) + "L P.HEX\nH1 0" + end + "\nG0\nQUIT\nN\n",
                    {"--standard", "--serial-log=sim51.ser"}, dir, false, bin);
  EXPECT_EQ(r.exit_code, 0) << dir << "\n" << r.err;
  EXPECT_NE(r.out.find("\nBreak Point 1"), std::string::npos) << dir << ": the run did not reach its end";
  return ReadFile(dir + "/sim51.ser");
}

class CBench : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = BenchSources();
    if (src_.empty())
      GTEST_SKIP() << "the benchmarks' sources are not in " SIM51_SOURCE_DIR
                      "/../shared/bench-src (nor in $SIM51_BENCH_SRC): Dhrystone and CoreMark are not part of "
                      "the project";
    REQUIRE_TOOL("sdcc", "packihx", "patch");
    out_ = ScratchDir("c_bench") + "/out";
    std::string log;
    ASSERT_TRUE(Build(src_, out_, &log)) << log;
  }
  std::string src_, out_;
};

TEST_F(CBench, DhrystoneAndCoreMarkValidateInStandardModeAndSendWhatS51Sends) {
  // Dhrystone: every value equals the one it "should be", Arr_2_Glob[8][7]
  // the runs plus 10, the pointers (implementation-dependent) alike.
  const std::string dhry = RunSim51(out_ + "/dhrystone", SIM51_BIN);
  const std::vector<std::string> lines = Lines(dhry);
  int checked = 0;
  std::string ptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string mark = "        should be:   ";
    if (lines[i].compare(0, mark.size(), mark) != 0) continue;
    const std::string want = lines[i].substr(mark.size());
    const std::string& prev = lines[i - 1];
    const size_t colon = prev.find(':');
    ASSERT_NE(colon, std::string::npos) << prev;
    const std::string got = Trim(prev.substr(colon + 1));
    if (want == "Number_Of_Runs + 10")
      EXPECT_EQ(got, std::to_string(kRuns + 10)) << prev;
    else if (want.find("implementation-dependent") != std::string::npos)
      EXPECT_EQ(got, ptr.empty() ? (ptr = got) : ptr) << prev;
    else
      EXPECT_EQ(got, Trim(want)) << prev;
    ++checked;
  }
  EXPECT_EQ(checked, 22) << dhry;
  EXPECT_NE(dhry.find("Execution starts, " + std::to_string(kRuns) + " runs through Dhrystone\n"),
            std::string::npos)
      << dhry;

  // CoreMark: the CRCs of the performance run's seeds (0, 0, 0x66) on 2K.
  const std::string cm = RunSim51(out_ + "/coremark", SIM51_BIN);
  for (const char* line : {"2K performance run parameters for coremark.\n", "seedcrc          : 0xe9f5\n",
                           "[0]crclist       : 0xe714\n", "[0]crcmatrix     : 0x1fd7\n",
                           "[0]crcstate      : 0x8e3a\n", "Correct operation validated."})
    EXPECT_NE(cm.find(line), std::string::npos) << line << "\n" << cm;
  EXPECT_EQ(cm.find("ERROR"), std::string::npos) << cm;

  if (!sim51_test::HaveTool("s51")) {
    if (sim51_test::ToolsRequired()) FAIL() << "required tool missing: s51 (SIM51_REQUIRE_TOOLS=1)";
    return;
  }
  // s51 sends the same bytes as the build that times an interrupt's hardware
  // call as s51 does (the clock's ticks are then the same in both).
  for (const char* name : {"dhrystone", "coremark"}) {
    const std::string dir = out_ + "/" + name;
    const std::string end = Trim(Lines(ReadFile(dir + "/END")).at(0));
    const std::string cmd = "cd '" + dir + "' && printf 'break 0x" + end +
                            "\\nrun\\nquit\\n' | s51 -t 8052 -q -S out=s51.ser P.ihx >s51.out 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
    const std::string s51 = ReadFile(dir + "/s51.ser");
    EXPECT_EQ(RunSim51(dir, SIM51_S51TIMING_BIN), s51) << name;
    EXPECT_NE(s51.find(std::string(name) == "coremark" ? "Correct operation validated." : "should be:   13"),
              std::string::npos)
        << name << "\n" << s51;
  }
}

}  // namespace
