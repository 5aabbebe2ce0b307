// C programs of the kind users write (tests/sdcc/*.c: printf to the serial
// port, varargs, reentrant and recursive functions, __idata, __xdata and
// __pdata data, timer, serial and external interrupts, timer 2 as the baud
// clock, serial input from a file, long and float arithmetic, switch tables, structures and strings,
// small, medium and large model), built with SDCC
// and run in sim51 --standard and in s51 by tests/sdcc/compare.sh, which
// compares what they send through the serial port byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
};

// Runs the comparison script with `args` and returns its output.
Result Compare(const std::string& args) {
  Result r;
  std::string cmd = "sh '" SIM51_SOURCE_DIR "/tests/sdcc/compare.sh' " + args + " 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

TEST(SdccPrograms, PrintInStandardModeWhatTheyPrintInS51) {
  REQUIRE_TOOL("sdcc", "packihx", "s51");
  std::string work = ScratchDir("sdcc_programs");
  // The build whose interrupt call takes s51's one cycle, not the data
  // sheet's two: the blink counts timer ticks that depend on that cycle.
  Result r = Compare("--quiet --jobs 4 --sim51 '" SIM51_S51TIMING_BIN "' --work '" + work + "' '" SIM51_SOURCE_DIR "/tests/sdcc'");
  // Every program agrees: the script, four programs at a time, prints only
  // its summary.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" same, 0 differ, 0 stopped by s51, 0 not built\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("DIFFER"), std::string::npos) << r.out;
}

// The script itself tells a difference: run without --standard (a wrapper
// drops the option), a program that keeps data in upper internal RAM sends
// something else, and the script says so with both outputs.
TEST(SdccPrograms, CompareScriptReportsADifference) {
  REQUIRE_TOOL("sdcc", "packihx", "s51");
  std::string work = ScratchDir("sdcc_compare_differ");
  WriteFile(work + "/sim51-default.sh",
            "#!/bin/sh\nfor a; do shift; [ \"$a\" = --standard ] || set -- \"$@\" \"$a\"; done\nexec '" SIM51_BIN
            "' \"$@\"\n");
  ASSERT_EQ(chmod((work + "/sim51-default.sh").c_str(), 0755), 0);
  Result r = Compare("--limit 2000000 --sim51 '" + work + "/sim51-default.sh' --work '" + work + "/runs' '" +
                     SIM51_SOURCE_DIR "/tests/sdcc/memory.c'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("DIFFER  memory: first difference at byte 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("        s51:   \"high 7392 low 1968 below80 36\\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("compared 1 programs: 0 same, 1 differ"), std::string::npos) << r.out;
}

}  // namespace
