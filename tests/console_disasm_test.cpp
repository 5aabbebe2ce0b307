// The instruction display and the U listing: layout, ranges, continuation.
#include <string>

#include "console/disasm.h"
#include "console_util.h"
#include "core/table.h"

namespace {

class DisasmTest : public ConsoleTest {};

TEST_F(DisasmTest, DisplayCommandLayout) {
  PutMem(AREA_ROM, 0x100, {0x74, 0x12});
  int row = DisplayCommand(0x100, 18);
  ASSERT_GE(row, 0);
  EXPECT_STREQ(Command[row].name, "MOV A,#d");
  EXPECT_EQ(Row(1), RowBuilder().at(0, "0100 :  74 12").at(18, " MOV A,#12").str());
  EXPECT_EQ(con.Py, 1);

  PutMem(AREA_ROM, 0x200, {0xA5});
  EXPECT_EQ(DisplayCommand(0x200, 18), -1);  // no row: nothing printed
  EXPECT_EQ(con.Py, 1);
}

TEST_F(DisasmTest, ListingLayoutAndThreeByteInstruction) {
  PutMem(AREA_ROM, 0x100, {0x74, 0x12, 0x02, 0x12, 0x34});
  Run(UnAssembly, "U 100 102");
  EXPECT_EQ(Row(1), RowBuilder().at(0, "0100 :  74 12").at(25, " MOV A,#12").str());
  EXPECT_EQ(Row(2), RowBuilder().at(0, "0102 :  02 12 34").at(25, " LJMP 1234").str());
  EXPECT_EQ(con.Py, 2);
}

// Listing forms: how many lines, the first and last address, and the
// continuation address afterwards. ROM holds NOPs (one byte each) except
// for the bytes put in below.
TEST_F(DisasmTest, ListingRanges) {
  struct Case {
    const char* line;
    unsigned asa_before;
    int lines;
    const char* first;
    const char* last;
    unsigned asa_after;
  };
  const Case cases[] = {
      {"U", 0, 15, "0000", "000E", 0x0F},
      {"U", 0x0F, 15, "000F", "001D", 0x1E},      // continues after the last one
      {"U 100", 0, 15, "0100", "010E", 0x10F},
      {"U 100 0", 0, 15, "0100", "010E", 0x10F},  // an end of 0 is no end
      {"U 100 10F", 0x55, 16, "0100", "010F", 0},  // a range leaves 0
      {"U 2FFC 3001", 0, 6, "2FFC", "3001", 0},    // beyond ROM reads as NOP
      {"U 7FFE 7FFF", 0, 2, "7FFE", "7FFF", 0},    // ends at the top of the range
      {"U 0FFFE 1", 0, 4, "FFFE", "0001", 0},      // negative starts count up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ClrScr();
    dis.asa = c.asa_before;
    Run(UnAssembly, c.line);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(int(rows.size()) - 1, c.lines);
    EXPECT_EQ(rows[1].substr(0, 4), c.first);
    EXPECT_EQ(rows.back().substr(0, 4), c.last);
    EXPECT_EQ(rows.back().substr(25), " NOP");
    EXPECT_EQ(dis.asa, c.asa_after);
  }
}

TEST_F(DisasmTest, StartAboveEndIsAnError) {
  dis.asa = 0x40;
  Run(UnAssembly, "U 200 100");
  EXPECT_EQ(Row(0), "Error !");
  EXPECT_EQ(con.Py, 0);
  EXPECT_EQ(dis.asa, 0x40u);
}

TEST_F(DisasmTest, UnknownByteUsesAStepButPrintsNothing) {
  // 0100 MOV A,#12 / 0102 A5 / 0103 INC A ...
  PutMem(AREA_ROM, 0x100, {0x74, 0x12, 0xA5, 0x04});
  Run(UnAssembly, "U 100");
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 15u);  // 14 lines for 15 steps
  EXPECT_EQ(rows[1].substr(0, 4), "0100");
  EXPECT_EQ(rows[2], RowBuilder().at(0, "0103 :  04").at(25, " INC A").str());
  EXPECT_EQ(dis.asa, 0x110u);  // 2 bytes, the skipped one, then 13 of one byte
}

}  // namespace
