// Dispatch of one command line: keyword order, the letter table and the
// answers the loop gives itself.
#include <string>

#include "console/cmdloop.h"
#include "console_util.h"
#include "help_text.h"

namespace {

// Passes single lines to Dispatch and reads the effect from the console rows or from m, since each
// call here is expected to return false. Keywords are looked for anywhere in the line before its
// first letter selects a handler, and a line that matches neither brings up the help text.
class DispatchTest : public ConsoleTest {
 protected:
  bool Do(const char* line) {
    char buf[80];
    // strncpy adds no terminator when the line fills the 79 characters, so the last byte is set by
    // hand.
    std::strncpy(buf, line, sizeof buf - 1);
    buf[sizeof buf - 1] = '\0';
    return Dispatch(buf);
  }
};

TEST_F(DispatchTest, HelpText) {
  // A leading blank is not skipped, so " T100" gets the help text instead of a trace.
  for (const char* line : {"HELP", " T100", "X", "NOTHING HERE"}) {
    SCOPED_TRACE(line);
    ClrScr();
    EXPECT_FALSE(Do(line));
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), kHelpLines.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], kHelpLines[i]) << i;
  }
}

TEST_F(DispatchTest, EmptyLineDoesNothing) {
  EXPECT_FALSE(Do(""));
  EXPECT_EQ(con.Py, 0);
  EXPECT_EQ(con.Px, 0);
}

TEST_F(DispatchTest, KeywordsWinOverLettersAndEachOther) {
  // CLOCK counts microseconds, so 2000000 is reported as 2 seconds. The odd PC value would change
  // if a line reached a run command.
  m.CLOCK = 2000000;
  m.PC = 0x55;
  const struct { const char* line; int row; const char* text; } cases[] = {
      {"REPORT CLOCK", 1, "Clock : 2 Sec"},         // REPORT is searched before RESET
      {"REPORT", 1, " What ? (CLOCK)"},
      {"LOAD", 1, " What ? (ENVIORNMENT)"},
      {"SAVE", 1, " What ? (ENVIORNMENT)"},
      {"SAVE TEXT", 1, " What ? (ENVIORNMENT)"},
      {"D HELP", 2, "Do with the file using follow instrument ..."},
      {"B 5 LIST", 24, "XRL a,A"},                 // LIST before the letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ClrScr();
    EXPECT_FALSE(Do(c.line));
    EXPECT_EQ(Row(c.row).substr(0, std::strlen(c.text)), c.text);
  }
  EXPECT_EQ(m.PC, 0x55u);  // nothing ran
}

TEST_F(DispatchTest, TimeInsideAFileName) {
  EXPECT_FALSE(Do("W TIMER.HEX"));
  EXPECT_EQ(Row(1).substr(0, 20), "The current time is ");
  const std::string t = Row(1).substr(20);
  ASSERT_EQ(t.size(), 11u);  // hh:mm:ss.cc with the hour padded by a blank
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
  EXPECT_EQ(t[8], '.');
  // stoi skips the blank that pads a one-digit hour. The hour is on a 12-hour scale that starts at
  // 0.
  const int hour = std::stoi(t.substr(0, 2));
  EXPECT_GE(hour, 0);
  EXPECT_LT(hour, 12);
}

TEST_F(DispatchTest, LettersReachTheirHandlers) {
  // These two bytes are one instruction, MOV A,#12, so a single step moves PC from 0 to 2. The U
  // line below lists the same bytes.
  PutMem(AREA_ROM, 0, {0x74, 0x12});
  EXPECT_FALSE(Do("T"));
  EXPECT_EQ(m.PC, 2u);
  EXPECT_FALSE(Do("H2 10"));
  EXPECT_EQ(m.BreakPoint2, 0x10);
  EXPECT_FALSE(Do("MB 7"));
  EXPECT_EQ(m.RAM[0][SFR_B], 7);
  ClrScr();
  EXPECT_FALSE(Do("U 0 1"));
  EXPECT_EQ(Row(1).substr(0, 13), "0000 :  74 12");
  ClrScr();
  EXPECT_FALSE(Do("B 3"));
  EXPECT_EQ(Row(0), "3 : 00000011");
}

TEST_F(DispatchTest, ClsAndSwap) {
  // SWAP toggles the last console row between 15 and 24, so two calls must end at the value set
  // here.
  con.LimitY = 15;
  ClrScr();
  EXPECT_FALSE(Do("HELP"));
  EXPECT_FALSE(Do("CLS"));
  EXPECT_EQ(con.Py, 0);
  EXPECT_EQ(Row(2), "");

  EXPECT_FALSE(Do("SWAP"));
  EXPECT_EQ(con.LimitY, 24);
  EXPECT_FALSE(Do("SWAP"));
  EXPECT_EQ(con.LimitY, 15);
}

}  // namespace
