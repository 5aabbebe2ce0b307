// Register display, D dumps, M, B and LIST.
#include <string>

#include "console/regmem.h"
#include "console_util.h"
#include "core/table.h"

namespace {

// Runs the register display, the D dump, M, B and LIST, then compares console rows and machine
// state. Most output begins with a newline, so it is expected from row 1 on, while B and the error
// message of D write on row 0. rm.dsa carries the address where the next plain D goes on, which is
// why the dump tests set it or check it after each run.
class RegMemTest : public ConsoleTest {};

TEST_F(RegMemTest, RegisterDisplayLines) {
  m.RAM[0][SFR_ACC] = 0x12;
  for (int i = 0; i < 8; ++i) m.RAM[0][i] = uint8_t(i);
  m.RAM[0][SFR_PSW] = 0x80;
  m.PC = 0x100;
  DisplayRegister();
  ASSERT_EQ(con.Py, 3);
  EXPECT_EQ(Row(1), " A   B   R0  R1  R2  R3  R4  R5  R6  R7  IE  IP  TCON  SP  PC  PSW");
  EXPECT_EQ(Row(2), " --  --  --  --  --  --  --  --  --  --  --  --  ----  -- ---- --------");
  EXPECT_EQ(Row(3), " 12  00  00  01  02  03  04  05  06  07  00  00   00   07 0100 10000000");
  // The three blanks after PSW are printed (the cursor stands behind them).
  EXPECT_EQ(con.Px, int(Row(3).size()) + 3);
}

TEST_F(RegMemTest, RegisterDisplayShowsTheDecodedBank) {
  // Bank 2 starts at 2 * 8 = 0x10. The test sets only m.BANK and leaves PSW alone, so the display
  // must take the bank from there.
  for (int i = 0; i < 8; ++i) m.RAM[0][0x10 + i] = uint8_t(0xA0 + i);
  m.BANK = 2;
  DisplayRegister();
  EXPECT_EQ(Row(3).substr(0, 39), " 00  00  A0  A1  A2  A3  A4  A5  A6  A7");
}

TEST_F(RegMemTest, DumpPartialRowLayout) {
  PutMem(AREA_XRAM, 0x105, {'H', 'e', 'l', 'l', 'o', 0x07});
  // A dump that starts inside a row keeps its columns: offset 5 puts the hex at 8 + 3 * 5 = 23 and
  // the characters at 60 + 5 = 65. The unprintable 07 shows as a dot, and dsa ends one past the
  // last byte.
  Run(DumpRom, "D 105 10A");
  ASSERT_EQ(con.Py, 1);
  EXPECT_EQ(Row(1), RowBuilder()
                        .at(0, "0105:")
                        .at(23, "48 65 6C 6C 6F 07")
                        .at(65, "Hello.")
                        .str());
  EXPECT_EQ(rm.dsa, 0x10Bu);
}

TEST_F(RegMemTest, DumpFullRowsEndWithTheNextLabelAndContinue) {
  for (int i = 0; i < 0x20; ++i) m.RAM[AREA_XRAM][0x100 + i] = uint8_t(0x30 + i);
  // A completed row is followed by the label of the next one, so two full rows take three lines
  // and the last holds only 0120:.
  Run(DumpRom, "D 100 11F");
  ASSERT_EQ(con.Py, 3);
  std::string hex, chars;
  for (int i = 0; i < 16; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X ", 0x30 + i);
    hex += b;
    chars += char(0x30 + i);
  }
  hex.pop_back();
  EXPECT_EQ(Row(1), RowBuilder().at(0, "0100:").at(8, hex).at(60, chars).str());
  EXPECT_EQ(Row(2).substr(0, 5), "0110:");
  EXPECT_EQ(Row(3), "0120:");
  EXPECT_EQ(rm.dsa, 0x120u);

  // The new dump starts on a fresh line and prints 0120: again. Its 128 bytes fill eight rows,
  // 0120 to 0190, and leave dsa at 0x120 + 0x80 = 0x1A0.
  Run(DumpRom, "D");  // 128 bytes from 0x120
  EXPECT_EQ(Row(4).substr(0, 5), "0120:");
  EXPECT_EQ(Row(11).substr(0, 5), "0190:");
  EXPECT_EQ(Row(12), "01A0:");
  EXPECT_EQ(rm.dsa, 0x1A0u);
}

TEST_F(RegMemTest, DumpRanges) {
  struct Case {
    const char* line;
    unsigned dsa_before;
    unsigned first;     // label of the first row
    unsigned dsa_after;
  };
  // An end of 0 counts as no end, so D 100 0 runs 128 bytes and leaves 0x180. dsa wraps at 16
  // bits: 0xFF80 + 0x80 gives 0.
  const Case cases[] = {
      {"D", 0x40, 0x40, 0xC0},           // continues at dsa, 128 bytes
      {"D 100", 0, 0x100, 0x180},        // start only
      {"D 100, 200", 0, 0x100, 0x180},   // the end reads as 0
      {"D 100 0", 0, 0x100, 0x180},
      {"DP 0", 0x500, 0x0, 0x80},
      {"DI 20 30", 0, 0x0, 0x100},       // internal RAM is always 00..FF
      {"D 0FF80", 0, 0xFF80, 0x0},       // ends at FFFF and wraps dsa
      {"D 0FFF0 0FFFF", 0, 0xFFF0, 0x0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ClrScr();
    rm.dsa = c.dsa_before;
    Run(DumpRom, c.line);
    char label[8];
    std::snprintf(label, sizeof label, "%04X:", c.first);
    EXPECT_EQ(Row(1).substr(0, 5), label);
    EXPECT_EQ(rm.dsa, c.dsa_after);
  }
}

TEST_F(RegMemTest, DumpChoosesTheAreaByLetter) {
  // A different byte at the same address in each area lets the dumped value tell which area was
  // read.
  m.RAM[AREA_IRAM][0x10] = 0x11;
  m.RAM[AREA_XRAM][0x10] = 0x22;
  m.RAM[AREA_ROM][0x10] = 0x33;
  // Internal RAM dumps from 0, so its byte 0x10 starts the second row.
  const struct { const char* line; int row; const char* byte; } cases[] = {
      {"D 10 10", 1, "22"}, {"DP 10 10", 1, "33"}, {"DI", 2, "11"},
      {"D P 10 10", 1, "33"},   // the letter counts anywhere the scan looks
      {"DIP 10 10", 1, "33"},   // the last letter wins
      {"DPI", 2, "11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ClrScr();
    Run(DumpRom, c.line);
    EXPECT_EQ(Row(c.row).substr(8, 2), c.byte);
  }
}

TEST_F(RegMemTest, DumpErrorAndRegisterForms) {
  // Neither a refused range nor the register form may move dsa, and 0x55 would show it.
  rm.dsa = 0x55;
  Run(DumpRom, "D 200 100");
  EXPECT_EQ(Row(0), "Error !");
  EXPECT_EQ(rm.dsa, 0x55u);

  // An R anywhere in the line turns the dump into the register display, three rows followed by the
  // instruction at PC.
  for (const char* line : {"DR", "D 100 R"}) {
    SCOPED_TRACE(line);
    ClrScr();
    Run(DumpRom, line);
    EXPECT_EQ(Row(1).substr(0, 3), " A ");
    EXPECT_EQ(Count(Screen(), "PSW"), 1);
    EXPECT_EQ(Row(4).substr(0, 7), "0000 : ");  // the instruction at PC
    EXPECT_EQ(con.Py, 4);
    EXPECT_EQ(rm.dsa, 0x55u);
  }
}

TEST_F(RegMemTest, DumpBeyondTheAreaReadsZero) {
  // The last byte of the area, then addresses that lie outside it.
  m.RAM[AREA_XRAM][0x2FFE] = 0x41;
  // 0x2FFE is offset 14 in its row, so 41 and A stand in the fifteenth place. Addresses past the
  // area print as zeros and dots and do not end the dump.
  Run(DumpRom, "D 2FF0 300F");
  EXPECT_EQ(Row(1), RowBuilder()
                        .at(0, "2FF0:")
                        .at(8, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 41 00")
                        .at(60, "..............A.")
                        .str());
  EXPECT_EQ(Row(2), RowBuilder()
                        .at(0, "3000:")
                        .at(8, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
                        .at(60, "................")
                        .str());
}

TEST_F(RegMemTest, ModifyRegisterNames) {
  // value is the byte stored and out the lines printed, which can differ: MACC 1234 echoes 1234
  // but keeps only the low byte, 0x34.
  struct Case {
    const char* line;
    unsigned addr;       // internal byte expected to change (0: none)
    int value;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"MA 5", SFR_ACC, 5, {"ACC= 5"}},
      {"MB 5", SFR_B, 5, {"BCC= 5", "B= 5"}},
      {"MP1 0FF", SFR_P1, 0xFF, {"P1= ff"}},
      {"MACC 1234", SFR_ACC, 0x34, {"ACC= 1234"}},
      {"M SP 7", SFR_SP, 7, {"SP= 7"}},
      {"MTMOD 21", SFR_TMOD, 0x21, {"TMOD= 21"}},
      {"M P1 0FF", SFR_P1, 1, {"P1= 1"}},  // the first number after the first blank
      {"MPCON 1", 0, 0, {}},
      {"MXYZ 1", 0, 0, {}},
      {"MA", 0, 0, {"Error Command !", " M[] [value]"}},
      {"M", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ResetMachine();
    // Every register under test starts at 0x99, a value no row writes, so a missed or stray write
    // shows up.
    m.RAM[0][SFR_SP] = 0x99;
    m.RAM[0][SFR_P1] = 0x99;
    m.RAM[0][SFR_ACC] = 0x99;
    m.RAM[0][SFR_B] = 0x99;
    m.RAM[0][SFR_TMOD] = 0x99;
    m.RAM[0][SFR_PCON] = 0x99;
    ClrScr();
    Run(ModifyRegister, c.line);
    if (c.addr) {
      EXPECT_EQ(m.RAM[0][c.addr], c.value);
    }
    // MPCON must not change PCON, and no other row may touch it either.
    EXPECT_EQ(m.RAM[0][SFR_PCON], 0x99);
    std::vector<std::string> got;
    // Rows are collected up to the cursor line, so a command that prints nothing yields an empty
    // list.
    for (int r = 1; r <= con.Py; ++r) got.push_back(Row(r));
    EXPECT_EQ(got, c.out);
  }
}

TEST_F(RegMemTest, ModifyRegisterPc) {
  // PC keeps all 16 bits, unlike the byte registers above.
  Run(ModifyRegister, "MPC 1234");
  EXPECT_EQ(m.PC, 0x1234u);
  EXPECT_EQ(Row(1), "PC= 1234");
}

TEST_F(RegMemTest, Binery) {
  // The digits are echoed as typed, but only the low eight bits are shown: 1FF gives 11111111, and
  // the long number ends in 67, which is 01100111. Without a hex digit the echo is empty and the
  // value 0.
  const struct { const char* line; const char* out; } cases[] = {
      {"B 5A", "5A : 01011010"},
      {"B 1FF", "1FF : 11111111"},
      {"B X", " : 00000000"},
      {"B0FFH", "0FF : 11111111"},
      {"B 123456789012345678901234567", "123456789012345678901234567 : 01100111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ClrScr();
    Run(Binery, c.line);
    EXPECT_EQ(Row(0), c.out);
    EXPECT_EQ(con.Py, 0);  // no newline before or after
  }
  ClrScr();
  // With nothing after the letter B prints nothing at all, not even the zero that B X gives.
  Run(Binery, "B");
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(con.Px, 0);
}

TEST_F(RegMemTest, ListShowsRows0To104) {
  // With 16 rows the 105 listed lines scroll. Row 104 must stand on the bottom line, so no newline
  // may follow it.
  con.LimitY = 15;
  ClrScr();
  LIST();
  // The console keeps the last rows; the last one listed is row 104.
  EXPECT_EQ(Row(15), std::string(Command[104].name) + " " + Command[104].code);
  EXPECT_EQ(Row(14), std::string(Command[103].name) + " " + Command[103].code);
}

}  // namespace
