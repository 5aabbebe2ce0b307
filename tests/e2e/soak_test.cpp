// A short soak of the real program: a loop that drives the board and both
// timers runs with G, the keyboard polled before every instruction, until
// the script gives Esc. Ten times as many instructions must not need more
// memory: nothing on the run's path may allocate as it goes. (The long run,
// a billion instructions, is bench/soak/soak.sh.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e_util.h"

namespace {

struct Peak {
  int exit_code = -1;
  long max_rss_kb = 0;
  std::string out;
};

// The program as the soak script types it, run for `polls` polls.
std::string SoakScript(long polls) {
  return std::string(kStartN) +
         "A 0\nMOV SP,#60\nMOV TMOD,#11\nSETB TR0\nSETB TR1\n"
         "INC A\nDJNZ R7,0A\nMOV P1,A\nMOV SBUF,A\nSJMP 0A\n\n"
         "G\n{RUN}{WAIT " + std::to_string(polls) + "}{ESC}\nREPORT CLOCK\nQUIT\nN\n";
}

Peak RunPeak(const std::string& name, long polls) {
  Peak p;
  const std::string dir = ScratchDir(name);
  WriteFile(dir + "/soak.keys", SoakScript(polls));
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Without address randomisation the peak is the same from run to run
    // (with it, identical runs differ by several hundred kB), so that the
    // comparison sees the run's own growth only.
    personality(ADDR_NO_RANDOMIZE);
    int out = open("soak.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(SIM51_BIN, SIM51_BIN, "--headless", "--keys", "soak.keys", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return p;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return p;
  p.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  p.max_rss_kb = ru.ru_maxrss;
  p.out = ReadFile(dir + "/soak.out");
  return p;
}

// The clock of a run in seconds, as REPORT CLOCK shows it; -1 if missing.
double ClockSeconds(const std::string& out) {
  size_t at = out.rfind("Clock : ");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 8);
}

TEST(Soak, TenTimesLongerRunNeedsNoMoreMemory) {
  const long polls[2] = {100000, 1000000};
  const Peak run[2] = {RunPeak("soak_short", polls[0]), RunPeak("soak_long", polls[1])};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(run[i].exit_code, 0) << run[i].out;
    // One instruction per poll, 9252 clock units per 515 instructions of
    // the loop: the clock tells that the run went the whole way.
    EXPECT_NEAR(ClockSeconds(run[i].out), polls[i] * 9252.0 / 515 / 1e6, polls[i] * 1e-7) << run[i].out;
  }
  std::printf("peak memory: %ld kB after %ld instructions, %ld kB after %ld\n", run[0].max_rss_kb, polls[0],
              run[1].max_rss_kb, polls[1]);
  EXPECT_LE(run[1].max_rss_kb, run[0].max_rss_kb + 1024) << "memory grew with the length of the run";
}

}  // namespace
