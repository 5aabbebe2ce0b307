// The standard 8052 mode as a user meets it through the commands and the
// board: the upper internal RAM reached with DI and EI, and the bytes the
// chip's serial port sends shown in the serial view as the board chip's are.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

// The dump row of `out` that starts with `label` ("0180:"), empty if none.
std::string Row(const std::string& out, const std::string& label) {
  for (const std::string& l : Lines(out))
    if (l.rfind(label, 0) == 0) return l;
  return "";
}

TEST(StandardMode, UpperInternalRamIsReachedWithDiAndEi) {
  // EI 180 sets the byte @R0 reaches at 80; the program copies it to 81
  // through @R1 and to A. Direct 80 (P0) and 81 (SP) stay the SFRs.
  const std::string program = EpLines(0, {0x78, 0x80,    // MOV R0,#80
                                        0xE6,          // MOV A,@R0
                                        0x79, 0x81,    // MOV R1,#81
                                        0xF7,          // MOV @R1,A
                                        0x80, 0xFE});  // SJMP $
  SimRun r = RunSim(std::string(kStartN) + "EI 180\n5A\n\n" + program +
                        "H1 0006\nG0000\n{RUN}{WAIT 1000}{ESC}\nDI\nQUIT\n",
                    {"--standard"});
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_EQ(Row(r.out, "0180:").substr(0, 13), "0180:   5A 5A") << r.out;
  EXPECT_EQ(Row(r.out, "0080:").substr(0, 13), "0080:   FF 07") << r.out;
  EXPECT_EQ(Row(r.out, "00E0:").substr(0, 10), "00E0:   5A") << r.out;
  // The board chip has no such rows.
  SimRun plain = RunSim(std::string(kStartN) + "DI\nQUIT\n");
  EXPECT_EQ(Row(plain.out, "0180:"), "") << plain.out;
}

TEST(StandardMode, HexFilesReachTheWholeProgramMemory) {
  // W over 7FFE-8001 and L back: the bytes on both sides of 8000 and at the
  // top of the 64 KB; below them program memory reads FF, erased.
  SimRun r = RunSim(std::string(kStartN) + EpLines(0x7FFE, {0x11, 0x22, 0x33}) +
                        EpLines(0xFFF0, {0x44}) + "W HIGH.HEX\n7FFE\n8001\nW TOP.HEX\n0FFF0\n0FFF1\n" +
                        EpLines(0x7FFE, {0, 0, 0}) + EpLines(0xFFF0, {0}) +
                        "L HIGH.HEX\nL TOP.HEX\nDP 7FF0 800F\nDP 0FFF0 0FFF1\nQUIT\n",
                    {"--standard"});
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_EQ(ReadFile(r.dir + "/HIGH.HEX"), ":037FFE001122331A\r\n:00000001FF") << r.dir;
  EXPECT_EQ(Row(r.out, "7FF0:").substr(0, 55),
            "7FF0:   FF FF FF FF FF FF FF FF FF FF FF FF FF FF 11 22")
      << r.out;
  EXPECT_EQ(Row(r.out, "8000:").substr(0, 10), "8000:   33") << r.out;
  EXPECT_EQ(Row(r.out, "FFF0:").substr(0, 10), "FFF0:   44") << r.out;
}

TEST(StandardMode, ReceivedByteIsReadWhateverClocksThePort) {
  // Timer 2 as the baud clock (timer 1 left in mode 0): the byte of the
  // serial input file reaches A through SBUF and is copied to P1.
  const std::string program = EpLines(0, {0x75, 0xC8, 0x34,  // MOV T2CON,#34
                                          0x75, 0x98, 0x50,  // MOV SCON,#50
                                          0x30, 0x98, 0xFD,  // JNB RI,$
                                          0xC2, 0x98,        // CLR RI
                                          0xE5, 0x99,        // MOV A,SBUF
                                          0xF5, 0x90,        // MOV P1,A
                                          0x80, 0xFE});      // SJMP $
  std::string dir = ScratchDir("standard_receive");
  WriteFile(dir + "/in.txt", "A");
  SimRun r = RunSim(std::string(kStartN) + program + "H1 000F\nG0000\n{RUN}{WAIT 100000}{ESC}\nDI\nQUIT\n",
                    {"--standard", "--serial-in", dir + "/in.txt"}, dir);
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_EQ(Row(r.out, "0090:").substr(0, 10), "0090:   41") << r.out;
}

// AJMP and ACALL reach the 2 KB page of the next instruction: the line
// assembler takes a target there and refuses one outside, and U and the
// symbols name the address jumped to. At 17FE the next instruction is
// already in the page 1800-1FFF; at FFFE it is at 0000.
TEST(StandardMode, PageJumpsAreTypedAndListedByTheirTarget) {
  std::string dir = ScratchDir("standard_page_jumps");
  WriteFile(dir + "/prog.noi", "DEF _far 0x1234\nDEF _edge 0x1800\n");
  SimRun r = RunSim(std::string(kStartN) +
                        "A 1000\nAJMP 1234\nACALL 17FF\nAJMP 1834\nACALL 0FFF\n\n"
                        "A 17FE\nAJMP 17FE\nAJMP 1800\n\nA 0FFFE\nAJMP 0FFF0\nAJMP 0123\n\n"
                        "DP 1000 1003\nDP 17F0 17FF\nU 1000 1003\nU 17FE 17FF\nU 0FFFE 0FFFF\nQUIT\n",
                    {"--standard", "--symbols", dir + "/prog.noi"}, dir, false);
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  // Each refused line is asked for again at the same address.
  for (const char* refused : {"1004 :   AJMP 1834\n\n Error Code\n1004 :   ACALL 0FFF\n\n Error Code\n1004 :\n",
                              "17FE :   AJMP 17FE\n\n Error Code\n17FE :   AJMP 1800\n\n1800 :\n",
                              "FFFE :   AJMP 0FFF0\n\n Error Code\nFFFE :   AJMP 0123\n\n0000 :\n"})
    EXPECT_NE(r.out.find(refused), std::string::npos) << refused << "\n" << r.out;
  EXPECT_EQ(Row(r.out, "1000:").substr(0, 19), "1000:   41 34 F1 FF") << r.out;
  EXPECT_EQ(Row(r.out, "17F0:").substr(50, 5), "01 00") << r.out;
  const struct {
    const char* command;
    std::vector<std::string> lines;
  } listings[] = {
      {"U 1000 1003", {"", "1000 :  41 34             AJMP 1234 ; _far", "1002 :  F1 FF             ACALL 17FF"}},
      {"U 17FE 17FF", {"", "17FE :  01 00             AJMP 1800 ; _edge"}},
      {"U 0FFFE 0FFFF", {"", "FFFE :  21 23             AJMP 0123"}},
  };
  for (const auto& l : listings) EXPECT_EQ(Block(r.out, l.command), l.lines) << r.out;
}

TEST(StandardMode, SerialViewShowsTheBytesSentAsTheBoardChipShowsThem) {
  // Mode 1 at 9600 baud: "OK", each byte waited for with JNB TI.
  const std::string program =
      EpLines(0, {0x75, 0x98, 0x50, 0x75, 0x89, 0x20, 0x75, 0x8D, 0xFD, 0xD2, 0x8E,  // set-up
                0x75, 0x99, 0x4F, 0x30, 0x99, 0xFD, 0xC2, 0x99,                    // 'O'
                0x75, 0x99, 0x4B, 0x30, 0x99, 0xFD, 0xC2, 0x99,                    // 'K'
                0x80, 0xFE});
  const std::string script =
      std::string(kStartN) + program + "H1 001B\nG0000\n{RUN}{WAIT 100000}{ESC}\nQUIT\n";
  Shot board, standard;
  SimRun a = RunSim(script);
  SimRun b = RunSim(script, {"--standard"});
  ASSERT_TRUE(LoadShot(a.dir + "/screen.png", board)) << a.dir;
  ASSERT_TRUE(LoadShot(b.dir + "/screen.png", standard)) << b.dir;
  EXPECT_NE(a.out.find("Break Point 1"), std::string::npos) << a.out;
  EXPECT_NE(b.out.find("Break Point 1"), std::string::npos) << b.out;
  int lit = 0, differ = 0;
  for (int y = 403; y <= 467; ++y)
    for (int x = 283; x <= 597; ++x) {
      lit += standard.at(x, y) == 13;
      differ += standard.at(x, y) != board.at(x, y);
    }
  EXPECT_GT(lit, 0) << "nothing shown in the serial view, see " << b.dir;
  EXPECT_EQ(differ, 0) << "serial views differ, see " << a.dir << " and " << b.dir;
}

}  // namespace
