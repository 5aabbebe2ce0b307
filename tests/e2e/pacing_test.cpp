// The pace of runs from the command line: --speed and what it may not
// change. The paced runs here are short in simulated time (a few
// milliseconds of sleep in all), and nothing depends on how long they take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

const std::string kExamples = SIM51_SOURCE_DIR "/examples/";

TEST(Pacing, SpeedIsRealMaxOrAFactorFromAHundredthToAHundred) {
  for (const char* good : {"real", "max", "0.01", "1", "2.5", "100"}) {
    SCOPED_TRACE(good);
    SimRun r = RunSim(std::string(kStartN), {"--speed", good}, "", false);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  for (const char* bad : {"0", "0.001", "100.5", "1e2", "-1", "fast", "REAL", "", "2x"}) {
    SCOPED_TRACE(bad);
    SimRun r = RunSim(std::string(kStartN), {"--speed=" + std::string(bad)}, "", false);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("Try 'sim51 --help'"), std::string::npos) << r.err;
  }
}

// A script gives the same transcript and the same screenshots, at max, at
// a paced factor and with the speed keys pressed during its runs: the board
// chip with keys for the DIP switches, and the 8052 with its timers and
// serial port (the clock example).
TEST(Pacing, AScriptShowsTheSameAtEveryPace) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string script;
  } cases[] = {
      {"dip_switches", {}, std::string(kStartN) + "L " + kExamples + "DIPLED.HEX\nG\n" +
                               "{RUN}{WAIT 2000}{F1}{WAIT 50}3{F7}{WAIT 3000}5{SHOT mid.png}{F8}{WAIT 900}"
                               "{F9}{WAIT 4000}{F1}0{WAIT 2000}{ESC}\nD 100 10F\nREPORT CLOCK\n"},
      {"clock_8052", {"--standard"}, std::string(kStartN) + "L " + kExamples + "CLOCKC.HEX\nG0\n" +
                                         "{RUN}{WAIT 20000}{F7}{WAIT 20000}{SHOT mid.png}{F9}{WAIT 20000}{ESC}\n"
                                         "DI 30 3F\nREPORT CLOCK\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SimRun> runs;
    std::vector<std::string> shots, mids;
    for (const char* speed : {"max", "100", "50"}) {
      std::vector<std::string> extra = c.options;
      extra.insert(extra.end(), {"--speed", speed});
      const std::string dir = ScratchDir(std::string("pace_") + c.name + "_" + speed);
      runs.push_back(RunSim(c.script, extra, dir));
      EXPECT_EQ(runs.back().exit_code, 0) << speed << "\n" << runs.back().err;
      shots.push_back(ReadFile(dir + "/screen.png"));
      mids.push_back(ReadFile(dir + "/mid.png"));
      ASSERT_FALSE(shots.back().empty());
      ASSERT_FALSE(mids.back().empty());
    }
    EXPECT_NE(runs[0].out.find("\nClock : "), std::string::npos) << runs[0].out;
    for (size_t i = 1; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].out, runs[0].out);
      EXPECT_TRUE(shots[i] == shots[0]) << "the screenshots at exit differ";
      EXPECT_TRUE(mids[i] == mids[0]) << "the screenshots during the run differ";
    }
  }
}

}  // namespace
