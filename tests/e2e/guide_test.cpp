// The user guide (docs/) tells the truth: its example script, run as it
// stands, prints what the guide shows.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"
#include "require_tool.h"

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
  ASSERT_TRUE(FencedBlocks(ReadFile(SIM51_SOURCE_DIR "/docs/scripts.md"), "\nN\nL COUNTER.HEX\n", &script, &shown));
  std::string dir = ScratchDir("guide_counter");
  WriteFile(dir + "/COUNTER.HEX", ReadFile(SIM51_SOURCE_DIR "/examples/COUNTER.HEX"));
  SimRun r = RunSim(script, {}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const std::string& line : Lines(shown)) {
    EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(line.find("0100:   00"), std::string::npos) << "the guide shows no count";
  }
}

// The symbol example: prog.c built with the guide's commands, then what
// L, U and H print is what the guide shows (its "..." lines stand for lines
// left out; the P after them sums up several steps).
TEST(Guide, SymbolExampleShowsWhatSdccGives) {
  REQUIRE_TOOL("sdcc", "packihx");
  const std::string readme = ReadFile(SIM51_SOURCE_DIR "/docs/symbols-and-waveforms.md");
  const size_t c = readme.find("```c\n#include <8051.h>\nunsigned char total;");
  ASSERT_NE(c, std::string::npos);
  const size_t c_end = readme.find("```", c + 4);
  std::string build, shown;
  ASSERT_TRUE(FencedBlocks(readme.substr(c_end), "sdcc -mmcs51 --debug prog.c\n", &build, &shown));
  const std::string dir = ScratchDir("guide_symbols");
  WriteFile(dir + "/prog.c", readme.substr(c + 5, c_end - c - 5));
  std::string cmd = "cd '" + dir + "'";
  for (const std::string& line : Lines(build))
    if (!line.empty()) cmd += " && " + line + " 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::string script = kStartN;
  std::vector<std::string> want;
  for (const std::string& line : Lines(shown)) {
    if (line == ">P") break;
    if (line.rfind('>', 0) == 0) script += line.substr(1) + "\n";
    else if (line.find("...") == std::string::npos) want.push_back(line);
  }
  ASSERT_GE(want.size(), 3u);
  EXPECT_NE(want[1].find(" symbols and "), std::string::npos) << want[1];
  SimRun r = RunSim(script, {}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const std::string& line : want)
    EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.out;
}

}  // namespace
