// The user guide (README.md) tells the truth: its example script, run as it
// stands, prints what the guide shows.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"

namespace {

// The text of the fenced block that starts with `start`, and of the next
// fenced block after it; empty when there is none.
bool FencedBlocks(const std::string& text, const std::string& start, std::string* first, std::string* next) {
  size_t a = text.find("```\n" + start);
  if (a == std::string::npos) return false;
  a += 4;
  size_t b = text.find("```", a);
  size_t c = b == std::string::npos ? b : text.find("```\n", b + 3);
  if (c == std::string::npos) return false;
  size_t d = text.find("```", c + 4);
  if (d == std::string::npos) return false;
  *first = text.substr(a, b - a);
  *next = text.substr(c + 4, d - c - 4);
  return true;
}

TEST(Guide, HeadlessExampleShowsTheCount) {
  std::string script, shown;
  ASSERT_TRUE(FencedBlocks(ReadFile(SIM51_SOURCE_DIR "/README.md"), "\nN\nL COUNTER.HEX\n", &script, &shown));
  std::string dir = ScratchDir("guide_counter");
  WriteFile(dir + "/COUNTER.HEX", ReadFile(SIM51_SOURCE_DIR "/examples/COUNTER.HEX"));
  SimRun r = RunSim(script, {}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const std::string& line : Lines(shown)) {
    EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(line.find("0100:   00"), std::string::npos) << "the guide shows no count";
  }
}

}  // namespace
