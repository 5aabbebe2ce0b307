// Whole sessions of the command loop, headless: start-up, the loop's own
// commands, the run commands and the memory commands, compared line by line.
#include <gtest/gtest.h>

#include <regex>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "help_text.h"

namespace {

int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}


const char* kRegHead = " A   B   R0  R1  R2  R3  R4  R5  R6  R7  IE  IP  TCON  SP  PC  PSW";
const char* kRegRule = " --  --  --  --  --  --  --  --  --  --  --  --  ----  -- ---- --------";

TEST(CommandsSession, StartUpAndTheLoopsOwnCommands) {
  SimRun r = RunSim(std::string(kStartN) +
                    "help\nTIME\nCLS\nSWAP\n{SHOT swap1.png}SWAP\n{SHOT swap2.png}\n T100\n"
                    "SAYQUITNOW\nN\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 4u);
  // Two banner lines on the standard output, then the question answered N.
  EXPECT_EQ(Count(r.out, "Do you want to load TAVEK enviorment? N"), 1);
  EXPECT_EQ(Block(r.out, "help"), kHelpLines);
  EXPECT_EQ(Block(r.out, " T100"), kHelpLines);
  // An empty line prints nothing: only the next prompt's newline follows.
  EXPECT_EQ(Block(r.out, ""), std::vector<std::string>{""});

  std::vector<std::string> t = Block(r.out, "TIME");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], "");
  EXPECT_TRUE(std::regex_match(t[1], std::regex("The current time is (1[01]| \\d):\\d\\d:\\d\\d\\.\\d\\d")))
      << t[1];
  EXPECT_EQ(t[2], "");

  EXPECT_EQ(Count(r.out, "Do you want to save TAVEK enviorment? N"), 1);

  // The first SWAP hides the board, the second brings its frame back.
  Shot s1, s2;
  ASSERT_TRUE(LoadShot(r.dir + "/swap1.png", s1));
  ASSERT_TRUE(LoadShot(r.dir + "/swap2.png", s2));
  EXPECT_EQ(s1.at(0, 479), 0);
  EXPECT_EQ(s1.at(639, 300), 0);
  EXPECT_EQ(s2.at(0, 479), 9);
  EXPECT_EQ(s2.at(639, 300), 9);
}

TEST(CommandsSession, QuitSavesOnlyWhenAskedAndStaysOnAFailedSave) {
  {
    SimRun r = RunSim(std::string(kStartN) + "quit\nyes\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(ReadFile(r.dir + "/TAVEK.INI").empty());
  }
  {
    SimRun r = RunSim(std::string(kStartN) + "QUIT\n\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(ReadFile(r.dir + "/TAVEK.INI").empty());
  }
  {
    // TAVEK.INI is a directory here: the save fails and the loop goes on.
    std::string dir = ScratchDir("quit_fail");
    ASSERT_EQ(std::system(("mkdir '" + dir + "/TAVEK.INI'").c_str()), 0);
    SimRun r = RunSim(std::string(kStartN) + "QUIT\nY\nB 5\nQUIT\nN\n", {}, dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Count(r.out, "Do you want to save TAVEK enviorment?"), 2);
    EXPECT_EQ(Count(r.out, "5 : 00000101"), 1);
  }
}

TEST(CommandsSession, KeywordsInsideOtherWords) {
  SimRun r = RunSim(std::string(kStartN) +
                    "W TIMER.HEX\nREPORT\nREPORT CLOCK\nLOAD\nSAVE\nLOAD ENVIORNMENT\nNONE.INI\n"
                    "SAVE ENVIORNMENT\nOUT.INI\nLOAD ENVIORNMENT\nOUT.INI\nQUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0);
  std::vector<std::string> t = Block(r.out, "W TIMER.HEX");
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[1].substr(0, 20), "The current time is ");
  EXPECT_EQ(Block(r.out, "REPORT"), (std::vector<std::string>{"", " What ? (CLOCK)"}));
  EXPECT_EQ(Block(r.out, "REPORT CLOCK"), (std::vector<std::string>{"", "Clock : 0 Sec"}));
  EXPECT_EQ(Block(r.out, "LOAD"), (std::vector<std::string>{"", " What ? (ENVIORNMENT)"}));
  EXPECT_EQ(Block(r.out, "SAVE"), (std::vector<std::string>{"", " What ? (ENVIORNMENT)"}));
  // A file that is not there is reported by the loader and nothing else.
  std::string load_missing;
  for (const auto& l : Block(r.out, "LOAD ENVIORNMENT")) load_missing += l + "\n";
  EXPECT_NE(load_missing.find("Input File name:"), std::string::npos);
  EXPECT_NE(load_missing.find("Not Found NONE.INI"), std::string::npos);
  EXPECT_EQ(load_missing.find("Load Complete"), std::string::npos);
  std::string save;
  for (const auto& l : Block(r.out, "SAVE ENVIORNMENT")) save += l + "\n";
  EXPECT_NE(save.find(" Save Complete !"), std::string::npos);
  EXPECT_FALSE(ReadFile(r.dir + "/OUT.INI").empty());
  std::string load;
  for (const auto& l : Block(r.out, "LOAD ENVIORNMENT", 1)) load += l + "\n";
  EXPECT_NE(load.find(" Load Complete !"), std::string::npos);
}

// SAVE and LOAD take the environment as ENVIRONMENT too, in any case; the
// file saved is the one SAVE ENVIORNMENT saves.
TEST(CommandsSession, EnvironmentInEitherSpelling) {
  std::string dir = ScratchDir("env_spelling");
  SimRun r = RunSim(std::string(kStartN) +
                        "H1 123\nSAVE ENVIORNMENT\nOLD.INI\nSAVE ENVIRONMENT\nNEW.INI\nsave environment\nLOW.INI\n"
                        "H0\nLOAD ENVIRONMENT\nNEW.INI\nSAVE ENVIORNMENT\nAFTER.INI\nload environment\nNONE.INI\nQUIT\nN\n",
                    {}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* save : {"SAVE ENVIORNMENT", "SAVE ENVIRONMENT", "save environment"}) {
    std::string said;
    for (const auto& l : Block(r.out, save)) said += l + "\n";
    EXPECT_NE(said.find(" Save Complete !"), std::string::npos) << save << "\n" << r.out;
  }
  const std::string old_ini = ReadFile(dir + "/OLD.INI");
  EXPECT_FALSE(old_ini.empty());
  EXPECT_EQ(ReadFile(dir + "/NEW.INI"), old_ini);
  EXPECT_EQ(ReadFile(dir + "/LOW.INI"), old_ini);
  std::string load;
  for (const auto& l : Block(r.out, "LOAD ENVIRONMENT")) load += l + "\n";
  EXPECT_NE(load.find(" Load Complete !"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("What ? (ENVIORNMENT)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Not Found NONE.INI"), std::string::npos) << r.out;
  // The breakpoint that H0 cleared came back from NEW.INI.
  EXPECT_EQ(ReadFile(dir + "/AFTER.INI"), old_ini);
}

// The readers call a directory a directory: L, LOAD TEXT and LOAD
// ENVIORNMENT alike.
TEST(CommandsSession, ReadersSayADirectoryIsOne) {
  std::string dir = ScratchDir("read_dir");
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/SUB.HEX' '" + dir + "/SUB.TXT' '" + dir + "/SUB.INI'").c_str()), 0);
  SimRun r = RunSim(std::string(kStartN) + "L SUB.HEX\nLOAD TEXT SUB.TXT\n0\nLOAD ENVIORNMENT\nSUB.INI\nQUIT\nN\n",
                    {}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Block(r.out, "L SUB.HEX"), (std::vector<std::string>{"", "Can't load SUB.HEX: it is a directory"}));
  EXPECT_NE(r.out.find("Can't load SUB.TXT: it is a directory"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Can't load SUB.INI: it is a directory"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Can't find"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Not Found"), std::string::npos) << r.out;
}

TEST(CommandsSession, DirListsTheDirectoryAndWaitsForAKey) {
  std::string dir = ScratchDir("dir_cmd");
  WriteFile(dir + "/PROG.HEX", ":00000001FF");
  SimRun r = RunSim(std::string(kStartN) + "dir\n\nB 1\nQUIT\nN\n", {}, dir);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("PROG.HEX"), std::string::npos);
  EXPECT_EQ(Count(r.out, "1 : 00000001"), 1);  // the key wait took only the empty line
}

// 0000 LCALL 0100 / 0003 NOP
// 0100 LCALL 0200 / 0103 RET
// 0200 INC A      / 0201 RET
const char* kNestedCalls =
    "EP 0\n12\n1\n0\n\n"
    "EP 100\n12\n2\n0\n22\n\n"
    "EP 200\n4\n22\n\n";

TEST(CommandsSession, TraceGoAndStep) {
  SimRun r = RunSim(std::string(kStartN) + kNestedCalls +
                    "T\nRESET\nH1 103\nG0\nH0\nRESET\nP\nG 0FF\nG200 200\nRESET\nG\n{RUN}{WAIT 50}{ESC}\n"
                    "QUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  EXPECT_EQ(Block(r.out, "T"), (std::vector<std::string>{
                                   "", kRegHead, kRegRule,
                                   " 00  00  00  00  00  00  00  00  00  00  00  00   00   09 0100 00000000",
                                   "0100 :  12 02 00   LCALL 0200"}));
  EXPECT_EQ(Block(r.out, "H1 103"), std::vector<std::string>{"Break Point 1 :0103"});
  EXPECT_EQ(Block(r.out, "G0"), (std::vector<std::string>{
                                    "", "Type 'ESC' to stop program...", "", "Break Point 1",
                                    kRegHead, kRegRule,
                                    " 01  00  00  00  00  00  00  00  00  00  00  00   00   09 0103 00000000",
                                    "0103 :  22         RET"}));
  EXPECT_EQ(Block(r.out, "H0"), std::vector<std::string>{"Clear all break point."});
  // P over the nested calls stops after the first LCALL.
  EXPECT_EQ(Block(r.out, "P"), (std::vector<std::string>{
                                   "", kRegHead, kRegRule,
                                   " 01  00  00  00  00  00  00  00  00  00  00  00   00   07 0003 00000000",
                                   "0003 :  00         NOP"}));
  // G with a blank first runs from PC up to the end address.
  EXPECT_EQ(Block(r.out, "G 0FF"), (std::vector<std::string>{
                                       "", "Type 'ESC' to stop program...", "", kRegHead, kRegRule,
                                       " 01  00  00  00  00  00  00  00  00  00  00  00   00   07 0100 00000000",
                                       "0100 :  12 02 00   LCALL 0200"}));
  // The instruction at the end address runs too.
  EXPECT_EQ(Block(r.out, "G200 200"), (std::vector<std::string>{
                                          "", "Type 'ESC' to stop program...", "", kRegHead, kRegRule,
                                          " 02  00  00  00  00  00  00  00  00  00  00  00   00   07 0201 00000000",
                                          "0201 :  22         RET"}));
  // G without an end runs until Esc.
  std::vector<std::string> g = Block(r.out, "G");
  ASSERT_EQ(g.size(), 7u);
  EXPECT_EQ(g[1], "Type 'ESC' to stop program...");
  EXPECT_EQ(g[3], kRegHead);
}

TEST(CommandsSession, StepIsStoppedByEsc) {
  // 0000 LCALL 0100; 0100 SJMP 0100
  SimRun r = RunSim(std::string(kStartN) + "EP 0\n12\n1\n0\n\nEP 100\n80\n0FE\n\nP\n{RUN}{WAIT 20}{ESC}\nQUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0);
  std::vector<std::string> p = Block(r.out, "P");
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[4], "0100 :  80 FE      SJMP 0100");
}

TEST(CommandsSession, MemoryCommands) {
  SimRun r = RunSim(std::string(kStartN) +
                    "E 30\n41\n0FFH\n12H\n  \n\nD 30 33\nEI 30\n5A\n\nDI 20 30\nD 100 11F\nD\n"
                    "MB 5\nMPC 100\nMP1 0FF\nMA\nB 5A\nB X\nLIST\nREPORT CLOCK\nRESET CLOCK\nQUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(Block(r.out, "E 30"),
            (std::vector<std::string>{"", "0030 00 : 41", "", "0031 00 : 0FFH", "", "0032 00 : 12H",
                                      "", "0033 00 :", "", "0034 00 :", ""}));
  EXPECT_EQ(Block(r.out, "D 30 33"),
            (std::vector<std::string>{"", "0030:   41 F0 20 00                                         A. ."}));
  std::vector<std::string> di = Block(r.out, "DI 20 30");
  ASSERT_EQ(di.size(), 18u);
  EXPECT_EQ(di[1].substr(0, 5), "0000:");
  EXPECT_EQ(di[4], "0030:   5A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00     Z...............");
  EXPECT_EQ(di[17], "0100:");

  const std::string zero_row =
      ":   00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00     ................";
  EXPECT_EQ(Block(r.out, "D 100 11F"),
            (std::vector<std::string>{"", "0100" + zero_row, "0110" + zero_row, "0120:"}));
  std::vector<std::string> d = Block(r.out, "D");
  ASSERT_EQ(d.size(), 10u);
  EXPECT_EQ(d[1], "0120" + zero_row);
  EXPECT_EQ(d[8], "0190" + zero_row);
  EXPECT_EQ(d[9], "01A0:");

  EXPECT_EQ(Block(r.out, "MB 5"), (std::vector<std::string>{"", "BCC= 5", "B= 5"}));
  EXPECT_EQ(Block(r.out, "MPC 100"), (std::vector<std::string>{"", "PC= 100"}));
  EXPECT_EQ(Block(r.out, "MP1 0FF"), (std::vector<std::string>{"", "P1= ff"}));
  EXPECT_EQ(Block(r.out, "MA"), (std::vector<std::string>{"", "Error Command !", " M[] [value]"}));
  EXPECT_EQ(Block(r.out, "B 5A"), std::vector<std::string>{"5A : 01011010"});
  EXPECT_EQ(Block(r.out, "B X"), std::vector<std::string>{" : 00000000"});

  std::vector<std::string> list = Block(r.out, "LIST");
  ASSERT_EQ(list.size(), 106u);
  EXPECT_EQ(list[1], "ACALL l lll10001llllllll");
  EXPECT_EQ(list[105], "XRL a,A 01100010aaaaaaaa");

  EXPECT_EQ(Block(r.out, "REPORT CLOCK"), (std::vector<std::string>{"", "Clock : 0 Sec"}));
  EXPECT_EQ(Block(r.out, "RESET CLOCK"), (std::vector<std::string>{"", "Clock : 0"}));
}

TEST(CommandsSession, ClockAndReset) {
  // 24 units per LCALL, 12 per NOP: T0+3 runs LCALL 0100, LCALL 0200, INC A.
  SimRun r = RunSim(std::string(kStartN) + kNestedCalls +
                    "MA 33\nT0+3\nREPORT CLOCK\nRESET\nREPORT CLOCK\nRESET CLOCK\nREPORT CLOCK\nDR\nQUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(Block(r.out, "REPORT CLOCK", 0), (std::vector<std::string>{"", "Clock : 6e-05 Sec"}));
  EXPECT_EQ(Block(r.out, "RESET"), (std::vector<std::string>{"", "Reset 8051 Simulator O.K.", ""}));
  EXPECT_EQ(Block(r.out, "REPORT CLOCK", 1), (std::vector<std::string>{"", "Clock : 6e-05 Sec"}));
  EXPECT_EQ(Block(r.out, "REPORT CLOCK", 2), (std::vector<std::string>{"", "Clock : 0 Sec"}));
  // RESET cleared A and SP, and PC is back at 0.
  EXPECT_EQ(Block(r.out, "DR"), (std::vector<std::string>{
                                    "", kRegHead, kRegRule,
                                    " 00  00  00  00  00  00  00  00  00  00  00  00   00   07 0000 00000000",
                                    "0000 :  12 01 00   LCALL 0100"}));
}

TEST(CommandsSession, CompileTakesStepsFromTheListWithoutClock) {
  SimRun r = RunSim(std::string(kStartN) + kNestedCalls +
                    "COMPILE\n0\n0FF\nT0+1\nREPORT CLOCK\nRESET\nT0+1\nREPORT CLOCK\n"
                    "DOWNLOAD\n5\n4\nQUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Block(r.out, "COMPILE"),
            (std::vector<std::string>{"", "Start Address:0", "", "End Address:0FF", ""}));
  // The LCALL at 0 ran from the list (no clock), then decoded after RESET.
  EXPECT_EQ(Block(r.out, "REPORT CLOCK", 0), (std::vector<std::string>{"", "Clock : 0 Sec"}));
  EXPECT_EQ(Block(r.out, "REPORT CLOCK", 1), (std::vector<std::string>{"", "Clock : 2.4e-05 Sec"}));
  // DOWNLOAD holds LOAD but is taken first.
  std::vector<std::string> d = Block(r.out, "DOWNLOAD");
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), "DownLoad Complete !");
}

}  // namespace
