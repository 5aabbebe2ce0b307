// The line assembler: blank handling, symbolic operands, the row search and
// the encoding, and the A command's prompt loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/assembler.h"
#include "core/machine.h"
#include "files_hex_io.h"

namespace {

std::string Prompt(unsigned address) {
  char s[16];
  std::snprintf(s, sizeof s, "\n%04X :   ", address & 0xFFFF);
  return s;
}

std::string RomHex(unsigned at, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", MemRead(AREA_ROM, at + unsigned(i)));
    s += b;
  }
  return s;
}

// Runs the A command line `command` with `lines` and the empty line that ends
// it; returns what it printed.
std::string RunA(const std::string& command, std::vector<std::string> lines) {
  lines.push_back("");
  FakeConsole io(lines);
  std::string cmd = command;
  Assembly(cmd.data());
  EXPECT_EQ(io.left(), 0u) << "the command stopped before the empty line";
  return io.out();
}

class Asm : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
};

// ---------------------------------------------------------------- CutSpace

TEST_F(Asm, CutSpaceNormalisesBlanks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  MOV   A,  R3", "MOV A, R3"},
      {"\t MOV\tA,#1", "MOV A,#1"},
      {"MOV A,R3   ", "MOV A,R3 "},        // one trailing space stays
      {"NOP \x01 X", "NOP X"},              // a dropped character keeps the run
      {"A\x7F\x80\x1B" "B", "AB"},          // control, DEL and 8-bit bytes vanish
      {" \t  ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::strcpy(buf, c.in);
    CutSpace(buf);
    EXPECT_STREQ(buf, c.out) << "input '" << c.in << "'";
  }
}

// ----------------------------------------------------------- ChangeCommand

TEST_F(Asm, ChangeCommandReplacesOneSymbol) {
  struct Case {
    const char* in;
    int refused;
    const char* out;  // the line when accepted
  } cases[] = {
      // register bits
      {"SETB P1.3", 0, "SETB 093"},
      {"JB ACC.7,20", 0, "JB 0E7,20"},
      {"MOV C,IE.1", 0, "MOV C,0A9"},
      {"SETB SP.1", 1, nullptr},  // SP is not bit-addressable
      {"SETB P1.", 0, "SETB 090"},  // nothing after the period: bit 0
      // register names, only after a space or a comma
      {"PUSH ACC", 0, "PUSH 0E0"},
      {"MOV A,B", 0, "MOV A,0F0"},
      {"MOV SP,#60", 0, "MOV 081,#60"},
      {"MOV A,#0FB", 0, "MOV A,#0FB"},      // B inside a number is no name
      {"MOV A,XB,B", 0, "MOV A,XB,B"},      // only the first occurrence counts
      {"MOV ACC,B", 0, "MOV 0E0,B"},        // one replacement per line
      {"MOV IE,#81", 0, "MOV 0A8,#81"},
      // bit names
      {"SETB TI", 0, "SETB 099"},
      {"CLR EA", 0, "CLR 0AF"},
      {"MOV C,P", 0, "MOV C,0D0"},
      {"SETB IE0", 0, "SETB 089"},  // not IE followed by a digit
      {"CLR IE1", 0, "CLR 08B"},
      // numeric bits
      {"MOV C,20.1", 0, "MOV C,001"},
      {"ANL C,/2F.7", 0, "ANL C,/07F"},
      {"SETB 0E0.7", 0, "SETB 0E7"},
      {"SETB 20.", 0, "SETB 000"},
      {"SETB 81.1", 1, nullptr},
      {"SETB 30.1", 1, nullptr},
      {"SETB .1", 1, nullptr},
      // left alone
      {"MUL AB", 0, "MUL AB"},
      {"MOV TMOD,#0AB", 0, "MOV TMOD,#0AB"},
      {"NOP", 0, "NOP"},
      {"MOVC A,@A+DPTR", 0, "MOVC A,@A+DPTR"},
  };
  for (const auto& c : cases) {
    char buf[80];
    std::strcpy(buf, c.in);
    int r = ChangeCommand(buf);
    EXPECT_EQ(r, c.refused) << c.in;
    if (!c.refused) {
      EXPECT_STREQ(buf, c.out) << c.in;
    }
  }
}

TEST_F(Asm, ChangeCommandStaysInsideTheLine) {
  // Odd bit characters and periods must neither read nor write past the text.
  const char* lines[] = {"SETB P1.", "SETB 20.", "JB 20.1,P1.3", "SETB .", "X .", "SETB B.!", "A B"};
  for (const char* l : lines) {
    std::string s(l);
    std::vector<char> buf(s.begin(), s.end());
    buf.resize(s.size() + 3, '\0');  // room for the two characters a name grows by
    ChangeCommand(buf.data());
    EXPECT_LE(std::strlen(buf.data()), s.size() + 2) << l;
  }
}

// -------------------------------------------------------------- row search

TEST_F(Asm, CutCommandDropsOperandLetters) {
  struct Case {
    const char* name;
    const char* stripped;
  } cases[] = {{"ADD A,Ri", "ADD A,R"}, {"ADD A,@Ri", "ADD A,@R"}, {"MOV a,#d", "MOV ,#"},
               {"SJMP p", "SJMP "}, {"DB", "DB"}, {"", ""}};
  for (const auto& c : cases) {
    char out[32];
    CutCommand(c.name, out);
    EXPECT_STREQ(out, c.stripped) << c.name;
  }
}

TEST_F(Asm, FindAsmRowByShape) {
  struct Case {
    const char* line;
    int row;
  } cases[] = {
      {"MOV A,#12", 51},     {"ADD A,#5", 106},      {"MOV 30,40", 57},
      {"MOV 20,R7", 56},     {"MOV R7,20", 53},      {"CJNE A,30,50", 17},
      {"CJNE A,#1,2", 18},   {"CJNE @R1,#1,2", 20},  {"SJMP 100", 92},
      {"INC @R0", 107},      {"INC 30", 108},        {"XCH A,30", 110},
      {"NOP", 73},           {"NOP.", 73},           {"MOV C,0D0", 63},
      {"MOV 093,C", 64},     {"JMP @A+DPTR", 41},    {"MOV A,R3;", 48},
      {"DB", 111},           {"DB 41", 111},         {"DB 1,2", 111},
      {"MOV A,#30H", -1},    {"MOV A,#FF", -1},      {"MOV A,R3 ", -1},
      {"MOV A , R3", -1},    {"MOV 0E0,B", -1},      {"", -1},
      {"HELLO", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindAsmRow(c.line), c.row) << "'" << c.line << "'";
}

// ---------------------------------------------------------------- encoding

TEST_F(Asm, AssemblyCommandFillsTheCode) {
  struct Case {
    unsigned at;
    const char* line;
    int row;
    const char* bytes;
  } cases[] = {
      {0x0000, "AJMP 7FF", 8, "E1 FF"},
      {0x0000, "ACALL 0FFFF", 0, "F1 FF"},      // low 11 bits, no page check
      {0x0100, "JNZ 0", 44, "70 FE"},           // distance kept modulo 256
      {0x0100, "SJMP 200", 92, "80 FE"},        // out of range, low 8 bits
      {0x0000, "MOV R2,#3", 54, "7A 03"},
      {0x0000, "MOV R1,A", 52, "F9"},
      {0x0000, "MOV @R3,A", 60, "F7"},          // @Ri modulo 2
      {0x0000, "MOV A,#", 51, "74 00"},         // a missing number reads 0
      {0x0000, "DB 1.2", 111, "02"},            // a period is a zero digit
      {0x0000, "DB 1,2,3,4,5,6,7,8", 111, "01"},
      {0x0000, "MOV 1,2,3,4,5,6,7", 57, "85 02 01"},
      {0x0000, "ANL 12345,#6789", 14, "53 45 89"},  // numbers modulo 2^16, low byte
  };
  for (const auto& c : cases) {
    ResetMachine();
    std::string line = c.line;
    AssemblyCommand(line.data(), c.at, c.row);
    int n = int(std::strlen(c.bytes) + 1) / 3;
    EXPECT_EQ(RomHex(c.at, n), c.bytes) << c.line;
    EXPECT_EQ(MemRead(AREA_ROM, c.at + unsigned(n)), 0) << c.line << ": byte after the code";
  }
}

// Every example of the A command, each typed at its address.
TEST_F(Asm, TypedLinesStoreTheirBytes) {
  struct Case {
    unsigned at;
    const char* line;
    const char* bytes;  // nullptr: refused with "Error Code"
  } cases[] = {
      {0x0100, "MOV A,#12", "74 12"},
      {0x0100, "SJMP 100", "80 FE"},
      {0x0100, "NOP", "00"},
      {0x0000, "SETB P1.3", "D2 93"},
      {0x0010, "JB ACC.7,20", "20 E7 0D"},
      {0x0000, "MOV C,20.1", "A2 01"},
      {0x0000, "ANL C,/20.3", "B0 03"},
      {0x0000, "SETB TI", "D2 99"},
      {0x0000, "CLR EA", "C2 AF"},
      {0x0000, "MOV C,P", "A2 D0"},
      {0x0000, "MOV P1,#0FF", "75 90 FF"},
      {0x0000, "MOV SP,#60", "75 81 60"},
      {0x0000, "PUSH ACC", "C0 E0"},
      {0x0000, "mov a,b", "E5 F0"},
      {0x0000, "MOV 30,40", "85 40 30"},
      {0x0000, "MOV 20,R7", "8F 20"},
      {0x0040, "CJNE R7,#10,50", "BF 10 0D"},
      {0x0000, "ACALL 100", "31 00"},
      {0x0000, "LJMP 1234", "02 12 34"},
      {0x0000, "MOV DPTR,#1234", "90 12 34"},
      {0x0000, "MUL AB", "A4"},
      {0x0000, "MOVC A,@A+DPTR", "93"},
      {0x0000, "INC @R0", "06"},
      {0x0000, "ADD A,#5", "24 05"},
      {0x0000, "DB 41", "41"},
      {0x0000, "DB", "00"},
      {0x0000, "DB 1,2", "01"},
      {0x0000, "MOV A,R9", "E9"},
      {0x0000, "SETB IE0", "D2 89"},
      {0x0000, "CLR IE1", "C2 8B"},
      {0x0000, "  RETI", "32"},
      {0x0000, "SETB 81.1", nullptr},
      {0x0000, "MOV A,#30H", nullptr},
      {0x0000, "MOV A,#FF", nullptr},
      {0x0000, "MOV A,R3 ", nullptr},
      {0x0000, "MOV A , R3", nullptr},
      {0x0000, "MOV ACC,B", nullptr},
      {0x0000, "MOV TMOD,#0AB", nullptr},
  };
  for (const auto& c : cases) {
    ResetMachine();
    char start[16];
    std::snprintf(start, sizeof start, "A %04X", c.at);
    std::string out = RunA(start, {c.line});
    if (!c.bytes) {
      EXPECT_EQ(out, Prompt(c.at) + "\n Error Code" + Prompt(c.at)) << c.line;
      EXPECT_EQ(RomHex(c.at, 3), "00 00 00") << c.line;
      continue;
    }
    int n = int(std::strlen(c.bytes) + 1) / 3;
    EXPECT_EQ(RomHex(c.at, n), c.bytes) << c.line;
    EXPECT_EQ(MemRead(AREA_ROM, c.at + unsigned(n)), 0) << c.line;
    EXPECT_EQ(out, Prompt(c.at) + Prompt(c.at + unsigned(n))) << c.line;
  }
}

// ------------------------------------------------------------ the A command

TEST_F(Asm, ProgramWithRefusalsKeepsTheAddress) {
  m.PC = 0x0200;
  std::string out = RunA("A", {"MOV A,#1", "MOV A,#FF", "MOV ACC,B", "\tINC   A", "SJMP 202"});
  EXPECT_EQ(out, Prompt(0x200) + Prompt(0x202) + "\n Error Code" + Prompt(0x202) + "\n Error Code" +
                     Prompt(0x202) + Prompt(0x203) + Prompt(0x205));
  EXPECT_EQ(RomHex(0x200, 6), "74 01 04 80 FD 00");
  EXPECT_EQ(m.PC, 0x0200u);  // the command leaves PC alone
}

TEST_F(Asm, StartAddressAndEnd) {
  // A second number is read and ignored; a line of blanks ends the command.
  FakeConsole io({"NOP", "   ", "NOP"});
  char cmd[] = "A 300 400";
  Assembly(cmd);
  EXPECT_EQ(io.out(), Prompt(0x300) + Prompt(0x301));
  EXPECT_EQ(io.left(), 1u);
}

TEST_F(Asm, EndOfProgramMemory) {
  // Bytes that fall on 2FFF and above are dropped; the address runs on and
  // wraps at 16 bits.
  m.PC = 0x1234;
  std::string out = RunA("A 2FFE", {"LJMP 1234", "NOP"});
  EXPECT_EQ(out, Prompt(0x2FFE) + Prompt(0x3001) + Prompt(0x3002));
  EXPECT_EQ(MemRead(AREA_ROM, 0x2FFE), 0x02);
  EXPECT_EQ(m.PC, 0x1234u);
  EXPECT_EQ(RunA("A 0FFFF", {"NOP", "INC A"}), Prompt(0xFFFF) + Prompt(0x0000) + Prompt(0x0001));
  EXPECT_EQ(MemRead(AREA_ROM, 0), 0x04);
}

}  // namespace
