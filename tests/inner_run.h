// An outer test that runs this test program again (under a virtual display,
// say) for inner tests that do the work there. The outer test passes only
// when the inner run exited 0 having passed exactly the tests it was meant
// to run and skipped none: an inner test that skipped, or a filter that
// matched nothing, fails it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs `env` `wrapper` <this program> --gtest_filter=`filter` in `dir`, the
// log kept in `dir`/inner.log; expects `passed` tests to pass and no other
// outcome.
inline void ExpectInnerRunPasses(const std::string& env, const std::string& wrapper, const std::string& filter,
                                 int passed, const std::string& dir = ".") {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::string log = dir + "/inner." + std::to_string(getpid()) + ".log";
  const std::string cmd = "cd '" + dir + "' && " + env + " " + wrapper + " '" + self + "' --gtest_filter='" + filter +
                          "' </dev/null >'" + log + "' 2>&1";
  int st = std::system(cmd.c_str());
  std::string out;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char buf[4096];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
    std::fclose(f);
  }
  std::remove(log.c_str());
  ASSERT_TRUE(WIFEXITED(st)) << out;
  EXPECT_EQ(WEXITSTATUS(st), 0) << out;
  const std::string want = "[  PASSED  ] " + std::to_string(passed) + (passed == 1 ? " test." : " tests.");
  EXPECT_NE(out.find(want), std::string::npos) << "the inner run did not pass " << passed << " test(s):\n" << out;
  EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
  EXPECT_EQ(out.find("[  FAILED  ]"), std::string::npos) << out;
}
