// The U listing end to end: bytes typed into ROM with EP, then the listing
// forms, their continuation and the printer copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

struct Insn {
  unsigned addr;
  std::vector<std::string> bytes;
  std::string text;
};

// A console line: address and bytes, the text from column 25.
std::string ConsoleLine(const Insn& i) {
  char head[8];
  std::snprintf(head, sizeof head, "%04X :", i.addr);
  std::string s = std::string(head) + " ";
  for (const auto& b : i.bytes) s += " " + b;
  s.resize(25, ' ');
  return s + " " + i.text;
}

// The printer form of the same line.
std::string PrinterLine(const Insn& i) {
  char head[8];
  std::snprintf(head, sizeof head, "%04X", i.addr);
  std::string s = "\n";
  s.append(head).append(" :  ");
  for (const auto& b : i.bytes) s += " " + b + " ";
  return s + "               " + " " + i.text + " ";
}

// 0100 MOV A,#12 / 0102 A5 (no instruction) / 0103 INC A / 0104 LJMP 1234 /
// 0107 SJMP 0107 / 0109 MOV SP,#7 / 010C SETB PSW.7(CY) / 010E CJNE A,#A,010C
const char* kProgram =
    "EP 100\n74\n12\nA5\n04\n02\n12\n34\n80\n0FE\n75\n81\n07\nD2\nD7\nB4\n0A\nFB\n\n";

const std::vector<Insn> kListing = {
    {0x100, {"74", "12"}, "MOV A,#12"},
    {0x103, {"04"}, "INC A"},
    {0x104, {"02", "12", "34"}, "LJMP 1234"},
    {0x107, {"80", "FE"}, "SJMP 0107"},
    {0x109, {"75", "81", "07"}, "MOV SP,#7"},
    {0x10C, {"D2", "D7"}, "SETB PSW.7(CY)"},
    {0x10E, {"B4", "0A", "FB"}, "CJNE A,#A,010C"},
};

std::vector<Insn> Nops(unsigned from, int n) {
  std::vector<Insn> v;
  for (int k = 0; k < n; ++k) v.push_back({from + unsigned(k), {"00"}, "NOP"});
  return v;
}

// The block a listing prints: an empty row (the echo's line ended), then
// one line per instruction.
std::vector<std::string> Expected(const std::vector<Insn>& a, const std::vector<Insn>& b = {}) {
  std::vector<std::string> v{""};
  for (const auto& i : a) v.push_back(ConsoleLine(i));
  for (const auto& i : b) v.push_back(ConsoleLine(i));
  return v;
}

TEST(DisasmListing, FormsAndContinuation) {
  SimRun r = RunSim(std::string(kStartN) + "U\n" + kProgram +
                    "U 100\nU\nU 100 10F\nU\nU 100 0\nU 200 100\nU\nQUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // At start: fifteen steps from 0.
  EXPECT_EQ(Block(r.out, "U", 0), Expected(Nops(0, 15)));
  // Fifteen steps from 0x100: the byte A5 uses one of them and shows nothing.
  const std::vector<std::string> u100 = Expected(kListing, Nops(0x111, 7));
  EXPECT_EQ(Block(r.out, "U 100"), u100);
  // U continues after the last one listed.
  EXPECT_EQ(Block(r.out, "U", 1), Expected(Nops(0x118, 15)));
  // A range lists every instruction starting in it, and then U starts at 0.
  EXPECT_EQ(Block(r.out, "U 100 10F"), Expected(kListing));
  EXPECT_EQ(Block(r.out, "U", 2), Expected(Nops(0, 15)));
  EXPECT_EQ(Block(r.out, "U 100 0"), u100);
  EXPECT_EQ(Block(r.out, "U 200 100"), std::vector<std::string>{"Error !"});
  // The error leaves the continuation where "U 100 0" set it.
  EXPECT_EQ(Block(r.out, "U", 3), Expected(Nops(0x118, 15)));
}

TEST(DisasmListing, PrinterCopy) {
  std::string dir = ScratchDir("disasm_prn");
  SimRun r = RunSim(std::string(kStartN) + kProgram + "U 100 PRN\nU 100 10F\nQUIT\nN\n",
                    {"--printer", "listing.prn"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Block(r.out, "U 100 PRN"), Expected(kListing, Nops(0x111, 7)));

  // Only the PRN listing reaches the printer, each line in its own form.
  std::string expected;
  for (const auto& i : kListing) expected += PrinterLine(i);
  for (const auto& i : Nops(0x111, 7)) expected += PrinterLine(i);
  std::string got = ReadFile(dir + "/listing.prn");
  std::string unix_got;
  for (char c : got)
    if (c != '\r') unix_got += c;
  EXPECT_EQ(unix_got, expected);
}

TEST(DisasmListing, BeyondProgramMemoryReadsAsNop) {
  SimRun r = RunSim(std::string(kStartN) + "EP 2FFE\n74\n\nU 2FFE 3001\nT2FFE\nQUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The last byte of ROM starts a MOV A,#d whose operand lies outside it.
  EXPECT_EQ(Block(r.out, "U 2FFE 3001"),
            Expected({{0x2FFE, {"74", "00"}, "MOV A,#0"}, {0x3000, {"00"}, "NOP"},
                      {0x3001, {"00"}, "NOP"}}));
  std::vector<std::string> t = Block(r.out, "T2FFE");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[4], "3000 :  00         NOP");
  EXPECT_EQ(t[5], "PC out of Memory");
}

}  // namespace
