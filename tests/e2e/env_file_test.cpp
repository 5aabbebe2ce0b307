// The environment file through the real program: the start-up question, the
// QUIT question, LOAD ENVIORNMENT and SAVE ENVIORNMENT.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "e2e_util.h"

namespace {

std::string Words(std::initializer_list<int> ws) {
  std::string b;
  for (int w : ws) {
    b += char(w & 0xFF);
    b += char((w >> 8) & 0xFF);
  }
  return b;
}

// The stored block of the built-in wiring: the paint flags read 1 once the
// board has been drawn; `tail` is the stored form of the three breakpoints.
// `led_area` is the area word of the first LED bar (LED1 to the commands).
std::string Block(const std::string& tail, int led_area = 0) {
  return Words({0, 0xB0, 0x90, 0xA0, 0, 0x90, 0, 0xB0, 0, 0x90, 0, 0x90, 0, 0xB0, 0, 0x90, 0, 0xB0,
                0x90, led_area, 0x90, 0, 0xB0, 1, 1}) +
         tail;
}

// A HEX file of two bytes at 0000 and one at 1234.
const char* kProgHex = ":0200000012AB41\r\n:011234005663\r\n:00000001FF\r\n";

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(EnvE2E, SavedFileIsExactAndLoadsBack) {
  std::string dir = ScratchDir("env_save");
  WriteFile(dir + "/PROG.HEX", kProgHex);
  SimRun r = RunSim(std::string(kStartN) +
                        "L PROG.HEX\n"
                        "H1 000A\nH2 000D\nH3 001A\n"
                        "SAVE ENVIORNMENT\nSET1.INI\n",
                    {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\n Save Complete !")) << r.out;
  std::string bps = std::string("\x0D\x0A\x00", 3) + std::string("\x0D\x00", 2) + std::string("\x1A\x00", 2);
  EXPECT_EQ(ReadFile(dir + "/SET1.INI"), "PROG.HEX\r\n" + Block(bps));

  // A fresh run loads it, reloads the program and saves the same file again.
  WriteFile(dir + "/PROG.HEX", ":020000007788FF\r\n:00000001FF\r\n");
  r = RunSim(std::string(kStartN) +
                 "LOAD ENVIORNMENT\nSET1.INI\n"
                 "DP 0 1\n"
                 "SAVE ENVIORNMENT\nSET2.INI\n",
             {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\nLoad Complete")) << r.out;
  EXPECT_TRUE(Has(r.out, "\n Load Complete !")) << r.out;
  EXPECT_TRUE(Has(r.out, "77 88")) << r.out;
  EXPECT_EQ(ReadFile(dir + "/SET2.INI"), ReadFile(dir + "/SET1.INI"));
}

// The files the program writes get the mode the file mask gives, except
// that a mask that denies their owner reading or writing them (an
// environment that starts with 0777) does not: the saved file loads back.
TEST(EnvE2E, SavedFilesKeepTheirOwnerAbleToReadThem) {
  const struct {
    const char* mask;
    mode_t mode;
  } cases[] = {{"022", 0644}, {"027", 0640}, {"077", 0600}, {"777", 0600}, {"377", 0400 | 0200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    const std::string dir = ScratchDir(std::string("env_umask_") + c.mask);
    WriteFile(dir + "/PROG.HEX", kProgHex);
    WriteFile(dir + "/run.keys", std::string(kStartN) +
                                     "L PROG.HEX\nSAVE ENVIORNMENT\nSET1.INI\nW OUT.HEX\n0\n2\n"
                                     "LOAD ENVIORNMENT\nSET1.INI\n");
    const std::string cmd = "cd '" + dir + "' && umask " + c.mask + " && '" SIM51_BIN
                            "' --headless --keys run.keys >out.txt 2>err.txt </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(dir + "/err.txt");
    const std::string out = ReadFile(dir + "/out.txt");
    EXPECT_TRUE(Has(out, "\n Save Complete !")) << out;
    EXPECT_TRUE(Has(out, "\n Load Complete !")) << out;
    for (const char* file : {"/SET1.INI", "/OUT.HEX"}) {
      struct stat st {};
      ASSERT_EQ(stat((dir + file).c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 0777, c.mode) << file;
    }
  }
}

TEST(EnvE2E, ClosedDeviceStaysClosedAndIsNotDrawn) {
  std::string dir = ScratchDir("env_closed");
  SimRun r = RunSim(std::string(kStartN) + "CLOSE LED1\nSAVE ENVIORNMENT\nC.INI\n", {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string ff = "\xFF\xFF";
  EXPECT_EQ(ReadFile(dir + "/C.INI"), "NULL\r\n" + Block(ff + ff + ff, -5));

  // Loaded over an open board, the bar disappears; the reference run shows
  // the same board with the bar closed by hand.
  r = RunSim(std::string(kStartN) + "LOAD ENVIORNMENT\nC.INI\n{SHOT loaded.png}\\\n", {}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = RunSim(std::string(kStartN) + "CLOSE LED1\n{SHOT closed.png}\\\n", {}, dir, false);
  r = RunSim(std::string(kStartN) + "{SHOT open.png}\\\n", {}, dir, false);
  Shot loaded, closed, open;
  ASSERT_TRUE(LoadShot(dir + "/loaded.png", loaded));
  ASSERT_TRUE(LoadShot(dir + "/closed.png", closed));
  ASSERT_TRUE(LoadShot(dir + "/open.png", open));
  auto board_differs = [](const Shot& a, const Shot& b) {
    int n = 0;
    for (int y = 272; y < 478; ++y)
      for (int x = 2; x < 638; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
  };
  EXPECT_GT(board_differs(closed, open), 0);
  EXPECT_EQ(board_differs(loaded, closed), 0);
}

TEST(EnvE2E, StartupQuestion) {
  std::string dir = ScratchDir("env_startup");
  WriteFile(dir + "/PROG.HEX", kProgHex);
  std::string ff = "\xFF\xFF";
  WriteFile(dir + "/TAVEK.INI", "PROG.HEX\r\n" + Block(ff + ff + ff));

  SimRun yes = RunSim("\nY\nDP 0 1\n", {}, dir);
  ASSERT_EQ(yes.exit_code, 0) << yes.err;
  EXPECT_TRUE(Has(yes.out, "Do you want to load TAVEK enviorment? Y")) << yes.out;
  EXPECT_TRUE(Has(yes.out, "\nLoad Complete")) << yes.out;
  EXPECT_TRUE(Has(yes.out, "12 AB")) << yes.out;

  SimRun no = RunSim("\nn\nDP 0 1\n", {}, dir);
  ASSERT_EQ(no.exit_code, 0) << no.err;
  EXPECT_FALSE(Has(no.out, "Load Complete")) << no.out;
  EXPECT_FALSE(Has(no.out, "12 AB")) << no.out;

  std::string empty = ScratchDir("env_startup_none");
  SimRun none = RunSim("\nyes\n", {}, empty);
  EXPECT_TRUE(Has(none.out, "\nNot Found TAVEK.INI")) << none.out;
}

TEST(EnvE2E, FailedLoadsAreNotReportedAsComplete) {
  std::string dir = ScratchDir("env_failed_load");
  WriteFile(dir + "/SHORT.INI", "NULL\r\n" + std::string(20, '\0'));
  std::string ff = "\xFF\xFF";
  std::string bad = "NULL\r\n" + Block(ff + ff + ff);
  bad[6] = 9;  // the 16-column matrix in area 9
  WriteFile(dir + "/BAD.INI", bad);
  SimRun r = RunSim(std::string(kStartN) +
                        "LOAD ENVIORNMENT\nNOPE.INI\n"
                        "LOAD ENVIORNMENT\nSHORT.INI\n"
                        "LOAD ENVIORNMENT\nBAD.INI\n",
                    {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\nNot Found NOPE.INI\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nEnvironment file SHORT.INI is cut short or damaged\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nEnvironment file BAD.INI holds a bad device area\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "Load Complete")) << r.out;
}

TEST(EnvE2E, FailedSavesAreReportedAndQuitStays) {
  std::string dir = ScratchDir("env_failed_save");
  ASSERT_EQ(mkdir((dir + "/TAVEK.INI").c_str(), 0755), 0);  // a directory in the way
  SimRun r = RunSim(std::string(kStartN) +
                        "SAVE ENVIORNMENT\nNODIR/X.INI\n"
                        "QUIT\nY\n"
                        "HELP\n",
                    {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\nCan't write to NODIR/X.INI in this directory\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't write to TAVEK.INI in this directory\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "Save Complete")) << r.out;
  EXPECT_TRUE(Has(r.out, ">HELP")) << r.out;  // still at the prompt after QUIT
}

TEST(EnvE2E, QuitYesSavesAndNoDoesNot) {
  std::string dir = ScratchDir("env_quit");
  SimRun r = RunSim(std::string(kStartN) + "QUIT\nn\n", {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  EXPECT_NE(stat((dir + "/TAVEK.INI").c_str(), &st), 0);
  r = RunSim(std::string(kStartN) + "H1 1234\nquit\nyes\n", {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/TAVEK.INI"), "NULL\r\n" + Block(Words({0x1234, -1, -1})));
}

}  // namespace
