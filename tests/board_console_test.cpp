// The graphic text console: buffer, drawing, newline, wrap, scroll, redraw,
// the cursor and the line editor with its history.
#include <cstring>
#include <string>

#include "board_fixture.h"
#include "platform/backend.h"
#include "platform/fonts.h"
#include "platform/textio.h"

namespace {

class ConsoleTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    platform_use_script("");
    tc_gotoxy(1, 1);
  }
  static std::string Row(int y) { return std::string(con.ScreenBuf[y], strnlen(con.ScreenBuf[y], 80)); }
  // True when the 8x16 cell at (col, row) holds the glyph of c in 15 on 0.
  static bool CellShows(int col, int row, unsigned char c) {
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 8; ++b) {
        int want = (kFont8x16[c][r] & (0x80 >> b)) ? 15 : 0;
        if (Px(8 * col + b, 16 * row + r) != want) return false;
      }
    return true;
  }
  // Types the script's lines into getstring and returns the result.
  static std::string Type(const std::string& script) {
    platform_use_script(script + "\nleft over\n");
    char s[80];
    std::memset(s, '#', sizeof s);
    getstring(s);
    return s;
  }
};

TEST_F(ConsoleTest, GraphicsStartSetsTheStackPointer) {
  IRAM(SFR_SP) = 0;
  initial();
  EXPECT_EQ(7, IRAM(SFR_SP));
  EXPECT_EQ(0, Lit(0, 0, 639, 479));
}

TEST_F(ConsoleTest, NewlineBlanksTheRestOfTheRowAndMovesDown) {
  ClrScr();
  for (int i = 0; i < 80; ++i) con.ScreenBuf[5][i] = 'x';
  Redraw(1);
  gotopos(0, 5);
  put_string("0123456789\n");
  EXPECT_EQ("0123456789" + std::string(69, ' ') + "x", Row(5));
  for (int col = 10; col <= 78; ++col) EXPECT_TRUE(CellShows(col, 5, ' ')) << col;
  EXPECT_TRUE(CellShows(79, 5, 'x'));  // column 79 is left alone
  EXPECT_TRUE(CellShows(9, 5, '9'));
  EXPECT_EQ(0, con.Px);
  EXPECT_EQ(6, con.Py);
  EXPECT_EQ(6, console_row());
  EXPECT_EQ(1, tc_wherex());
}

TEST_F(ConsoleTest, CharactersAreStoredDrawnAndFollowedByTheTextCursor) {
  gotopos(3, 2);
  put_char('Q');
  EXPECT_EQ('Q', con.ScreenBuf[2][3]);
  EXPECT_TRUE(CellShows(3, 2, 'Q'));
  EXPECT_EQ(4, con.Px);
  EXPECT_EQ(5, tc_wherex());  // 1-based column Px + 1, row Py
  EXPECT_EQ(2, tc_wherey());

  tc_gotoxy(7, 7);
  gotopos(0, 0);
  put_char('R');  // row 0 asks for a row outside the window: cursor stays
  EXPECT_TRUE(CellShows(0, 0, 'R'));
  EXPECT_EQ(7, tc_wherex());
  EXPECT_EQ(7, tc_wherey());

  Memory(10, 10, 'M');  // buffer only
  EXPECT_EQ('M', con.ScreenBuf[10][10]);
  EXPECT_EQ(0, Lit(80, 160, 87, 175));
  Memory(80, 0, 'M');  // outside the buffer: ignored
  Memory(0, 29, 'M');
}

TEST_F(ConsoleTest, TheEightiethCharacterWrapsToTheNextRow) {
  ClrScr();
  gotopos(0, 3);
  std::string line;
  for (int i = 0; i < 80; ++i) line += char('A' + i % 26);
  put_string((line + "z").c_str());
  EXPECT_EQ(line, Row(3).substr(0, 80));
  EXPECT_TRUE(CellShows(79, 3, line[79]));
  EXPECT_EQ('z', con.ScreenBuf[4][0]);
  EXPECT_TRUE(CellShows(0, 4, 'z'));
  EXPECT_EQ(1, con.Px);
  EXPECT_EQ(4, con.Py);
}

TEST_F(ConsoleTest, NewlineOnTheLastRowScrolls) {
  ClrScr();
  for (int y = 0; y <= 15; ++y) {
    gotopos(0, y);
    char text[8];
    std::snprintf(text, sizeof text, "row%02d", y);
    put_string(text);
  }
  put_char('\n');
  EXPECT_EQ(15, con.Py);
  EXPECT_EQ(0, con.Px);
  EXPECT_EQ("row01", Row(0).substr(0, 5));
  EXPECT_EQ("row15", Row(14).substr(0, 5));
  EXPECT_EQ(std::string(77, ' '), Row(15));
  EXPECT_TRUE(CellShows(4, 0, '1'));  // redrawn from the buffer
  EXPECT_TRUE(CellShows(0, 15, ' '));
  EXPECT_EQ(9, Px(0, 270));  // the board frame comes with the redraw

  // Wrapping on the last row scrolls too.
  gotopos(79, 15);
  put_string("ab");
  EXPECT_EQ(15, con.Py);
  EXPECT_EQ('b', con.ScreenBuf[15][0]);
  EXPECT_EQ(1, con.Px);
}

TEST_F(ConsoleTest, ClrScrBlanksEveryRowAndHomesTheCursor) {
  gfx_setfillstyle_solid(5);
  gfx_bar(0, 0, 639, 479);
  std::strcpy(con.ScreenBuf[3], "old text");
  gotopos(40, 12);
  ClrScr();
  for (int y = 0; y <= 15; ++y) EXPECT_EQ(std::string(79, ' '), Row(y)) << y;
  EXPECT_EQ(0, con.Px);
  EXPECT_EQ(0, con.Py);
  EXPECT_EQ(0, Count(0, 0, 639, 269, 5));
  EXPECT_EQ(9, Px(639, 479));
  EXPECT_EQ(12, Px(10, 280));  // devices drawn afresh
}

TEST_F(ConsoleTest, FullScreenConsoleRedrawsTwentyFiveRowsAndNoBoard) {
  con.LimitY = 24;
  ClrScr();
  std::strcpy(con.ScreenBuf[24], "bottom");
  std::strcpy(con.ScreenBuf[20], "twenty");
  Redraw(1);
  EXPECT_TRUE(CellShows(0, 24, 'b'));
  EXPECT_TRUE(CellShows(0, 20, 't'));
  EXPECT_EQ(0, Count(0, 0, 639, 479, 9));
  EXPECT_EQ(0, Count(0, 0, 639, 479, 12));
}

TEST_F(ConsoleTest, TextPlacedPastAGapInAnUnusedRowStaysInTheRow) {
  // Rows 16 to 24 are reached only by the full-screen console, without a
  // ClrScr; text placed there with gotopos after a gap must still count.
  con.LimitY = 24;
  gotopos(0, 20);
  put_string("0010:");
  gotopos(8, 20);
  put_string("AB");
  EXPECT_EQ("0010:   AB", Row(20).substr(0, 10));
  testing::internal::CaptureStdout();
  put_char('\n');
  EXPECT_EQ("0010:   AB\n", testing::internal::GetCapturedStdout());
}

TEST_F(ConsoleTest, PositionsOutsideTheScreenStayInBounds) {
  // Callers may leave the cursor anywhere; nothing may be stored or drawn
  // outside the buffer and the screen, and the console recovers.
  struct Case { int x, y; } cases[] = {{200, 3}, {80, 0}, {-5, -5}, {0, 28}, {79, 40}, {-1, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    gotopos(c.x, c.y);
    put_string("xy\nz");
    EXPECT_GE(con.Px, 0);
    EXPECT_LE(con.Px, 79);
    EXPECT_GE(con.Py, -5);
    EXPECT_LE(con.Py, con.LimitY);
  }
  gotopos(0, 0);
  put_string("ok");
  EXPECT_EQ("ok", Row(0).substr(0, 2));
}

TEST_F(ConsoleTest, RedrawLeavesCellsBehindARowsTextAlone) {
  gfx_setfillstyle_solid(5);
  gfx_bar(0, 0, 639, 15);
  std::strcpy(con.ScreenBuf[0], "ab");
  Redraw(1);
  EXPECT_TRUE(CellShows(1, 0, 'b'));
  EXPECT_EQ(128, Count(16, 0, 23, 15, 5));
}

TEST_F(ConsoleTest, CursorIsANinePixelLineUnderTheCell) {
  gotopos(4, 2);
  ShowCursor();
  EXPECT_EQ(9, Count(32, 48, 40, 48, 14));
  EXPECT_EQ(9, Lit(0, 0, 639, 479));
  HideCursor();
  EXPECT_EQ(0, Lit(0, 0, 639, 479));
}

TEST_F(ConsoleTest, LineEditorReturnsUpperCaseAndReprintsAsTyped) {
  ClrScr();
  put_string("\n>");
  EXPECT_EQ("DIR", Type("dir"));
  EXPECT_EQ(">dir  " + std::string(73, ' '), Row(1));
  EXPECT_STREQ("dir", con.msg[0]);
  EXPECT_EQ(2, con.Py);
  EXPECT_EQ(0, con.Px);
  EXPECT_EQ(0, Count(0, 0, 639, 269, 14));  // cursor hidden

  struct Case { const char* keys; const char* result; } cases[] = {
      {"T100{ESC}\\", "T100"},          // Esc ends the line like Enter
      {"abx{BS}c", "ABC"},              // Backspace
      {"{BS}{BS}q", "Q"},               // Backspace on an empty line
      {"a{LEFT}{RIGHT}{F1}b", "AB"},    // other extended keys ignored
      {"a\tb", "AB"},                   // control characters ignored
      {"", ""},                         // empty line
  };
  for (const Case& c : cases) {
    put_string("\n>");
    EXPECT_EQ(c.result, Type(c.keys)) << c.keys;
  }
  EXPECT_STREQ("", con.msg[0]);  // empty lines enter the history too
  EXPECT_STREQ("ab", con.msg[1]);
}

TEST_F(ConsoleTest, LineEditorKeepsSeventyCharacters) {
  ClrScr();
  put_string("\n>");
  std::string typed;
  for (int i = 0; i < 75; ++i) typed += char('a' + i % 26);
  std::string kept = typed.substr(0, 70);
  std::string upper = kept;
  for (char& ch : upper) ch = char(std::toupper(ch));
  EXPECT_EQ(upper, Type(typed));
  EXPECT_EQ(">" + kept + "  " + std::string(79 - 73, ' '), Row(1));
  EXPECT_EQ(kept, con.msg[0]);
}

TEST_F(ConsoleTest, LineEditorHistoryUpAndDown) {
  ClrScr();
  for (const char* line : {"a", "b", "c"}) {
    put_string("\n>");
    Type(line);
  }
  struct Case { const char* keys; const char* result; } cases[] = {
      {"{UP}", "C"},
      {"{UP}{UP}", "B"},
      {"{UP}{UP}{DOWN}", "B"},        // Down first shows the entry on display again
      {"{UP}{UP}{DOWN}{DOWN}", "C"},
      {"{DOWN}", ""},                 // nothing newer
      {"{UP}x", "CX"},                // a recalled line can be extended
      {"{UP}{BS}", ""},
  };
  for (const Case& c : cases) {
    // Each case starts from the same history: a, b, c (c the newest).
    std::memset(con.msg, 0, sizeof con.msg);
    std::strcpy(con.msg[0], "c");
    std::strcpy(con.msg[1], "b");
    std::strcpy(con.msg[2], "a");
    put_string("\n>");
    EXPECT_EQ(c.result, Type(c.keys)) << c.keys;
  }
}

TEST_F(ConsoleTest, HistoryKeepsThirtyLinesAndUpStopsAtTheOldestShown) {
  for (int i = 0; i < 31; ++i) {
    put_string("\n>");
    Type(std::to_string(i));
  }
  EXPECT_STREQ("30", con.msg[0]);
  EXPECT_STREQ("1", con.msg[29]);
  std::string keys;
  for (int i = 0; i < 35; ++i) keys += "{UP}";
  put_string("\n>");
  EXPECT_EQ("2", Type(keys));  // Up shows at most up to entry 28
}

TEST_F(ConsoleTest, EndedLinesGoToTheTranscript) {
  ClrScr();
  testing::internal::CaptureStdout();
  put_string("\nhello  \n");
  gotopos(0, 3);
  put_string(std::string(80, 'w').c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ("\nhello\n" + std::string(80, 'w') + "\n", out);
}

}  // namespace
