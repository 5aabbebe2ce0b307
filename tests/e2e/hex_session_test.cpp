// Intel HEX and font text files in whole headless sessions: a range written
// with W and loaded back with L by a fresh run, and LOAD TEXT.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

// One full row of a memory dump: label, 16 bytes, their characters.
std::string DumpRow(unsigned address, const std::vector<int>& bytes) {
  // Eight bytes hold either format used here: "0100:" takes six with its terminator and "AA "
  // takes four, so addresses must stay within four hex digits.
  char s[8];
  std::snprintf(s, sizeof s, "%04X:", address);
  std::string row = std::string(s) + "   ";
  std::string chars;
  for (int b : bytes) {
    std::snprintf(s, sizeof s, "%02X ", b);
    row += s;
    // Codes 20 to 7E stand for themselves and the rest become a dot, so 7E gives ~ while AA gives
    // a dot.
    chars += b >= 0x20 && b <= 0x7E ? char(b) : '.';
  }
  return row + "    " + chars;
}

TEST(HexSession, WriteThenLoadInAFreshRun) {
  std::string dir = ScratchDir("hex_roundtrip");
  // Numbers typed at the prompt are hex. The first listing fills 0 to F exactly, the second puts
  // 55 AA 7E 99 at 10 to 13, and an empty line ends each.
  SimRun w = RunSim(std::string(kStartN) +
                        "A 0\n"
                        "MOV A,#12\nLJMP 1234\nSETB P1.3\nDB 41\nMOV DPTR,#1234\nNOP\nACALL 100\nCLR EA\n"
                        "\n"
                        "A 10\nDB 55\nDB 0AA\nDB 7E\nDB 99\n\n"
                        "W PROG.HEX\n0\n13\n"
                        "QUIT\nN\n",
                    {}, dir, false);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  EXPECT_EQ(Block(w.out, "W PROG.HEX"),
            (std::vector<std::string>{"", "Begin Address:0", "", "End Address:13", "Save Complete"}));
  // The end address is exclusive: with 13 the second record carries three bytes, 10 to 12, and the
  // 99 at 13 stays out. Its checksum is the two's complement of the byte sum: 03+10+55+AA+7E =
  // 190, so 70.
  EXPECT_EQ(ReadFile(dir + "/PROG.HEX"),
            ":100000007412021234D29341901234003100C2AF04\r\n"
            ":0300100055AA7E70\r\n"
            ":00000001FF");

  // The next run finds the file whatever the case of its name on disk.
  ASSERT_EQ(std::rename((dir + "/PROG.HEX").c_str(), (dir + "/prog.hex").c_str()), 0);
  SimRun l = RunSim(std::string(kStartN) + "L PROG.HEX\nDP 0 1F\nQUIT\nN\n", {}, dir, false);
  ASSERT_EQ(l.exit_code, 0) << l.err;
  EXPECT_EQ(Block(l.out, "L PROG.HEX"), (std::vector<std::string>{"", "Load Complete"}));
  std::vector<std::string> want = {
      "",
      DumpRow(0x00, {0x74, 0x12, 0x02, 0x12, 0x34, 0xD2, 0x93, 0x41, 0x90, 0x12, 0x34, 0x00, 0x31, 0x00,
                     0xC2, 0xAF}),
      DumpRow(0x10, {0x55, 0xAA, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),  // 13 was not written
      "0020:",
  };
  EXPECT_EQ(Block(l.out, "DP 0 1F"), want);
}

TEST(HexSession, DamagedFileIsLoadedAndReported) {
  std::string dir = ScratchDir("hex_damaged");
  // The first record sums to 35 and would need CB, so 0B is wrong. The second is correct but spans
  // 2FFE and 2FFF, and only the 44 at 2FFF counts as outside ROM.
  WriteFile(dir + "/BAD.HEX", ":0200000011220B\r\n:022FFE0033445A\r\n:00000001FF");
  SimRun r = RunSim(std::string(kStartN) + "L BAD.HEX\nDP 0 F\nQUIT\nN\n", {}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Block(r.out, "L BAD.HEX"),
            (std::vector<std::string>{"", "Load Complete", "1 record(s) with a wrong checksum",
                                      "1 byte(s) outside ROM not loaded"}));
  // A wrong checksum is only reported; 11 and 22 are in memory all the same. Element 0 is the
  // empty line before the dump.
  EXPECT_EQ(Block(r.out, "DP 0 F")[1], DumpRow(0, {0x11, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(HexSession, LoadTextFillsExternalRam) {
  std::string dir = ScratchDir("hex_font");
  std::string font = "GLYPH A\r\n:\r\n";
  // The numbers are decimal, 1 to 32, eight to a line.
  for (int i = 1; i <= 32; ++i) font += std::to_string(i) + (i % 8 ? " " : "\r\n");
  WriteFile(dir + "/font.txt", font);
  SimRun r = RunSim(std::string(kStartN) + "LOAD TEXT FONT.TXT\n100\nD 100 11F\nLOAD TEXT\n0\nQUIT\nN\n", {},
                    dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Block(r.out, "LOAD TEXT FONT.TXT"),
            (std::vector<std::string>{"", "Fill Address:100", "", "Load Complete"}));
  std::vector<int> row0, row1;
  // Each pair of numbers lands in memory swapped: 1 2 from the file is expected as 02 01 at 100,
  // and 17 18 as 12 11 at 110.
  for (int k = 0; k < 16; k += 2) {
    row0.insert(row0.end(), {k + 2, k + 1});
    row1.insert(row1.end(), {k + 18, k + 17});
  }
  EXPECT_EQ(Block(r.out, "D 100 11F"),
            (std::vector<std::string>{"", DumpRow(0x100, row0), DumpRow(0x110, row1), "0120:"}));
  // With no name after it, the keyword itself is taken as the name.
  EXPECT_EQ(Block(r.out, "LOAD TEXT"),
            (std::vector<std::string>{"", "Fill Address:0", "", "Can't find TEXT in this directory"}));
}

}  // namespace
