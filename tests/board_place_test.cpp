// SET, OPEN and CLOSE: wiring, the closed state and what they redraw.
#include <cstring>
#include <string>

#include "board/place.h"
#include "board_fixture.h"
#include "platform/backend.h"

namespace {

// Feeds whole command lines to SET, OPEN and CLOSE and checks what they leave in three places: the
// position arrays of m, the pixels of the board and the text on the console. SET asks questions,
// so its answers are queued with Answers before Run starts the command. The first entry of a
// position array is the memory area, and a negative value there marks the device as closed; the
// entries compared after it are addresses.
class PlaceTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ClrScr();
  }
  // Answers for the prompts, then a spare line so that no read runs dry.
  static void Answers(const std::string& lines) { platform_use_script(lines + "spare\n"); }
  // Rows 0 to LimitY are joined with a bar after each, so a searched text cannot match across two
  // rows. strnlen stops at 80 because a full row need not hold a terminator.
  static std::string Screen() {
    std::string all;
    for (int y = 0; y <= con.LimitY; ++y) all += std::string(con.ScreenBuf[y], strnlen(con.ScreenBuf[y], 80)) + "|";
    return all;
  }
  // The commands take a char*, so the line is copied into a writable buffer, cut to 79 characters
  // at most.
  static void Run(void (*cmd)(char*), const char* line) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s", line);
    cmd(buf);
  }
};

TEST_F(PlaceTest, SetWiresADeviceAndShowsTheOldAddresses) {
  Answers("1\n1000\n");
  Run(SET, "SET LED1");
  EXPECT_EQ(1, m.LED0Pos[0]);
  EXPECT_EQ(0x1000, m.LED0Pos[1]);
  std::string s = Screen();
  EXPECT_NE(std::string::npos, s.find("0.Interal RAM   1.External RAM    2.ROM")) << s;
  EXPECT_NE(std::string::npos, s.find("Choice->1")) << s;
  EXPECT_NE(std::string::npos, s.find("Position>  0090:1000")) << s;

  // The area answered above is the first index into m.RAM. The bar spans x 11 to 19 and y 281 to
  // 289, 9 by 9 pixels, hence 81.
  m.RAM[1][0x1000] = 0xFF;
  DrawOutput(0);
  EXPECT_EQ(81, Count(11, 281, 19, 289, 4));  // LED bar 1 shows external RAM 1000
}

TEST_F(PlaceTest, SetPromptsPerDevice) {
  // want holds the area and then the addresses, and an empty answer keeps the old address: for
  // DOT5 the answers 1, empty and 45 give 1, 0xB0 and 0x45.
  struct Case { const char* line; const char* answers; int* pos; int n; int want[4]; const char* prompts[3]; } cases[] = {
      {"SET DIP2", "0\n\n", m.Dip1Pos, 2, {0, 0xB0}, {"Position>  00B0:"}},
      {"SET DOT16", "2\n1\n2\n3\n", m.Dot16Pos, 4, {2, 1, 2, 3},
       {"Position >  00B0:", "Pin 0-7 >  0090:", "Pin 8-15>  00A0:"}},
      {"SET DOT5", "1\n\n45\n", m.Dot5Pos, 3, {1, 0xB0, 0x45}, {"Pin 0-4>  00B0:", "Pin a-g>  0090:"}},
      {"SET SEG3X", "1\n20\n", m.Seg138Pos, 2, {1, 0x20}, {"Position>  0090:"}},
      {"SET KEYB SEG1", "0\n91\n", m.KeybPos, 2, {0, 0x91}, {}},  // first in keyword order
      {"SET SEG2 DIP1", "0\n91\n", m.Dip0Pos, 2, {0, 0x91}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    Answers(c.answers);
    Run(SET, c.line);
    for (int k = 0; k < c.n; ++k) EXPECT_EQ(c.want[k], c.pos[k]) << k;
    std::string s = Screen();
    // Each search starts where the last prompt was found, so the prompts must appear in the listed
    // order. Once one is absent, at is npos and the later ones fail too.
    size_t at = 0;
    for (const char* p : c.prompts) {
      if (!p) break;
      at = s.find(p, at);
      EXPECT_NE(std::string::npos, at) << p << " in " << s;
    }
  }
  EXPECT_EQ(0x90, m.Seg0Pos[1]);  // the other devices untouched
  EXPECT_EQ(0xB0, m.Seg1Pos[1]);
}

TEST_F(PlaceTest, SetRefusesBadAreasAndUnknownDevices) {
  // Areas run from 0 to 2, so 3 is just above the range and the character / just below the digit
  // 0. ALL is refused here although OPEN and CLOSE accept it.
  struct Case { const char* line; const char* answers; const char* msg; } cases[] = {
      {"SET LED1", "3\n", "Error !"},
      {"SET LED1", "\n", "Error !"},
      {"SET LED1", "/\n", "Error !"},
      {"SET", "1\n", "Error:Can't find this object !"},
      {"SET SER", "1\n", "Error:Can't find this object !"},
      {"SET ALL", "1\n", "Error:Can't find this object !"},
      {"SET DOT 5", "1\n", "Error:Can't find this object !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    Answers(c.answers);
    Run(SET, c.line);
    EXPECT_NE(std::string::npos, Screen().find(c.msg));
    EXPECT_EQ(0, m.LED0Pos[0]);
    EXPECT_EQ(0x90, m.LED0Pos[1]);
    EXPECT_EQ(0, m.SerialPos[0]);
    EXPECT_EQ(0, m.Dot5Pos[0]);
  }
}

TEST_F(PlaceTest, SetOpensAClosedDeviceWithoutDrawingIt) {
  // -5 is area 0 in its closed form. The board is cleared first, so a pixel lit afterwards could
  // only come from SET.
  m.LED0Pos[0] = -5;
  ClearBoardArea();
  Answers("0\n\n");
  Run(SET, "SET LED1");
  EXPECT_EQ(0, m.LED0Pos[0]);
  EXPECT_EQ(0, Lit(1, 271, 638, 478));
}

// Closing subtracts 5 from the area and opening adds it back: 2 becomes -3 and then 2 again. Areas
// 0 to 2 map to -5 to -3, so the sign alone tells the state, and a repeated command must not shift
// the value twice.
TEST_F(PlaceTest, CloseAndOpenKeepAreaAndAddresses) {
  m.Seg0Pos[0] = 2;
  Run(CLOSE, "CLOSE SEG1");
  EXPECT_EQ(-3, m.Seg0Pos[0]);
  Run(CLOSE, "CLOSE SEG1");
  EXPECT_EQ(-3, m.Seg0Pos[0]);  // already closed: left alone
  Run(OPEN, "OPEN SEG1");
  EXPECT_EQ(2, m.Seg0Pos[0]);
  Run(OPEN, "OPEN SEG1");
  EXPECT_EQ(2, m.Seg0Pos[0]);
  EXPECT_EQ(0x90, m.Seg0Pos[1]);

  Run(CLOSE, "CLOSE LED1 SEG3 DOT16");  // several in one line
  EXPECT_LT(m.LED0Pos[0], 0);
  EXPECT_LT(m.Seg138Pos[0], 0);
  EXPECT_LT(m.Dot16Pos[0], 0);
  EXPECT_EQ(0, m.LED1Pos[0]);
  EXPECT_EQ(0, m.Dot5Pos[0]);
}

TEST_F(PlaceTest, CloseAllThenOpenOneDrawsOnlyThatDevice) {
  Run(CLOSE, "CLOSE ALL");
  for (int* p : {m.Dot16Pos, m.Dip0Pos, m.Dip1Pos, m.KeybPos, m.Seg0Pos, m.Seg1Pos, m.Seg138Pos,
                 m.Dot5Pos, m.LED0Pos, m.LED1Pos, m.SerialPos})
    EXPECT_EQ(-5, p[0]);
  EXPECT_EQ(0, Lit(1, 271, 638, 478));
  EXPECT_EQ(9, Px(0, 270));  // the frame itself stays

  IRAM(SFR_P1) = 0x80;
  Run(OPEN, "OPEN LED1");
  EXPECT_EQ(0, m.LED0Pos[0]);
  // Equal counts for the LED strip and for the whole inside of the frame mean that nothing outside
  // the strip was drawn.
  EXPECT_EQ(Lit(10, 280, 170, 290), Lit(1, 271, 638, 478));
  EXPECT_EQ(81, Count(11, 281, 19, 289, 4));

  Run(OPEN, "OPEN ALL");
  EXPECT_EQ(15, Px(280, 400));  // serial frame
  EXPECT_EQ(11, Px(20, 400));   // DIP bank 1
}

TEST_F(PlaceTest, CloseClearsTheBoardAndResetsThePaintFlags) {
  // Colour 5 everywhere makes each pixel that CLOSE clears or leaves alone visible.
  gfx_setfillstyle_solid(5);
  gfx_bar(0, 0, 639, 479);
  out.Dot16Flag = out.Seg138Flag = 1;
  Run(CLOSE, "CLOSE");  // names no device: clears and redraws all the same
  EXPECT_EQ(1, out.Dot16Flag);  // repainted in full, so set again
  EXPECT_EQ(7, Px(280 + 4 * 79, 280));
  EXPECT_EQ(0, Count(1, 271, 638, 478, 5));
  EXPECT_EQ(5, Px(0, 270));
  EXPECT_EQ(5, Px(639, 479));

  gfx_setfillstyle_solid(5);
  gfx_bar(0, 0, 639, 479);
  con.LimitY = 24;
  Run(CLOSE, "CLOSE LED2");
  // The cleared inside is x 1 to 638 and y 271 to 478, which is 638 by 208 pixels.
  EXPECT_EQ(638 * 208, Count(1, 271, 638, 478, 0));  // cleared over the console
  EXPECT_EQ(0, Lit(1, 271, 638, 478));
  EXPECT_EQ(0, out.Dot16Flag);  // nothing drawn with the console on the whole screen
}

TEST_F(PlaceTest, OpenDoesNotClearTheBoard) {
  gfx_setfillstyle_solid(5);
  gfx_bar(620, 460, 630, 470);  // a spot no device covers
  // Without a name OPEN still redraws the devices, as the LED pixel at 10, 280 shows.
  Run(OPEN, "OPEN");
  EXPECT_EQ(5, Px(625, 465));
  EXPECT_EQ(12, Px(10, 280));
}

TEST_F(PlaceTest, ClearBoardAreaRestoresTheWholeScreenViewport) {
  gfx_setfillstyle_solid(5);
  gfx_bar(0, 0, 639, 479);
  ClearBoardArea();
  EXPECT_EQ(638 * 208, Count(1, 271, 638, 478, 0));
  // A viewport left on the board area would shift and clip whatever is drawn next in screen
  // coordinates.
  EXPECT_EQ(0, surface.vx1);
  EXPECT_EQ(639, surface.vx2);
  EXPECT_EQ(479, surface.vy2);
  EXPECT_TRUE(surface.clip);
}

}  // namespace
