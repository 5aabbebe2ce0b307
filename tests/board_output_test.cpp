// Output devices: pixels at their coordinates and colours, the redraw rules
// of DrawOutput and the serial transmission it completes.
#include <cstring>
#include <string>

#include "board_fixture.h"

namespace {

// The segments that the decoded digit bank lights for the values 0 to F,
// as a BCD-to-seven-segment decoder (the 7448's function table) lights
// them: the digits (6 without its top, 9 without its foot), then the
// decoder's own shapes for 10 to 14, and 15 blank.
constexpr const char* kBankShapes[16] = {"abcdef", "bc",  "abdeg", "abcdg", "bcfg", "acdfg", "cdefg", "abc",
                                         "abcdefg", "abcfg", "deg", "cdg",  "bfg",  "adfg",  "defg",  ""};

// The same as segment bytes (bit 0 a ... bit 6 g).
constexpr int SegByte(const char* shape) {
  int b = 0;
  for (; *shape; ++shape) b |= 1 << (*shape - 'a');
  return b;
}
constexpr int kBankSegs[16] = {
    SegByte(kBankShapes[0]),  SegByte(kBankShapes[1]),  SegByte(kBankShapes[2]),  SegByte(kBankShapes[3]),
    SegByte(kBankShapes[4]),  SegByte(kBankShapes[5]),  SegByte(kBankShapes[6]),  SegByte(kBankShapes[7]),
    SegByte(kBankShapes[8]),  SegByte(kBankShapes[9]),  SegByte(kBankShapes[10]), SegByte(kBankShapes[11]),
    SegByte(kBankShapes[12]), SegByte(kBankShapes[13]), SegByte(kBankShapes[14]), SegByte(kBankShapes[15])};
static_assert(kBankSegs[5] == 0x6D && kBankSegs[3] == 0x4F);  // the bytes DecodedDigitBankKeepsEachPlace reads

class OutputTest : public BoardTest {
 protected:
  // Colour of each segment's probe point (a b c d e f g, then dp) of a digit
  // drawn at (x, y) with scale 0.5.
  static void Segments(int x, int y, int colours[8]) {
    static const int probe[8][2] = {{12, 4}, {22, 12}, {22, 30}, {12, 40},
                                    {4, 30}, {4, 12},  {12, 22}, {24, 38}};
    for (int b = 0; b < 8; ++b) colours[b] = Px(x + probe[b][0], y + probe[b][1]);
  }
  // Expects the digit at (x, y) to show the segment byte `value`.
  static void ExpectDigit(int x, int y, int value) {
    int c[8];
    Segments(x, y, c);
    for (int b = 0; b < 8; ++b) EXPECT_EQ((value >> b) & 1 ? 12 : 7, c[b]) << "segment bit " << b;
    // Two pixels thick: the same colour one pixel down and right.
    EXPECT_EQ(c[0], Px(x + 13, y + 5));
  }
  static int Dot16(int col, int row) { return Px(280 + 4 * col, 280 + 4 * row); }
};

TEST_F(OutputTest, FirstPassDrawsEveryOpenDeviceAndThenOnlyChanges) {
  DrawOutput(0);
  EXPECT_EQ(12, Px(10, 280));   // LED bar 1 frame
  EXPECT_EQ(7, Px(11, 301));    // LED bar 2, off
  ExpectDigit(20, 330, 0x00);
  ExpectDigit(60, 330, 0x00);
  EXPECT_EQ(7, Px(110, 330));   // 5x7 matrix
  EXPECT_EQ(7, Dot16(79, 15));  // whole 16x80 matrix painted
  for (int k = 0; k < 7; ++k) ExpectDigit(290 + 30 * k, 350, 0x00);
  ExpectDigit(500, 350, 0x3F);  // byte 0: place 0 shows 0
  EXPECT_EQ(0, Px(280, 400));   // the serial frame only comes with a full redraw

  uint32_t g = surface.generation;
  DrawOutput(0);
  EXPECT_EQ(g, surface.generation);
  IRAM(SFR_P1) = 0;  // the same byte again
  DrawOutput(0);
  EXPECT_EQ(g, surface.generation);

  IRAM(SFR_P1) = 0x81;
  DrawOutput(0);
  EXPECT_NE(g, surface.generation);
  EXPECT_EQ(0x81, out.led0data);

  g = surface.generation;
  DrawOutput(1);  // everything again, the serial frame included
  EXPECT_NE(g, surface.generation);
  EXPECT_EQ(15, Px(280, 400));
  EXPECT_EQ(15, Px(600, 470));
  EXPECT_EQ(7, Px(282, 402));
  EXPECT_EQ(7, Px(598, 468));
}

// The quick return after an unchanged pass must still see a new wiring and a
// byte that the serial transmission cleared after a device had read it.
TEST_F(OutputTest, QuickReturnSeesRewiringAndBytesChangedDuringAPass) {
  DrawOutput(0);
  DrawOutput(0);  // nothing changed: the quick return is in force
  MemWrite(AREA_XRAM, 0x1000, 0x55);
  m.LED0Pos[0] = AREA_XRAM;  // rewired as SET does, no byte written
  m.LED0Pos[1] = 0x1000;
  DrawOutput(0);
  EXPECT_EQ(0x55, out.led0data);

  m.LED1Pos[1] = SFR_SBUF;  // LED bar 2 shows SBUF, which a transmission clears
  IRAM(SFR_SCON) = 0x40;
  IRAM(SFR_SBUF) = 0x41;
  DrawOutput(0);
  EXPECT_EQ(0x41, out.led1data);  // read before the byte went out
  EXPECT_EQ(0, IRAM(SFR_SBUF));
  DrawOutput(0);
  EXPECT_EQ(0, out.led1data);  // and drawn again once it was gone
}

TEST_F(OutputTest, LedBarsShowBitSevenLeftmost) {
  LED(10, 280, 0x81);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(12, Px(10 + 20 * i, 280));
    EXPECT_EQ(12, Px(20 + 20 * i, 290));
    int fill = (i == 0 || i == 7) ? 4 : 7;
    EXPECT_EQ(81, Count(11 + 20 * i, 281, 19 + 20 * i, 289, fill));
  }
  EXPECT_EQ(0, Px(21, 285));  // gap between LEDs
}

TEST_F(OutputTest, SevenSegmentDigits) {
  for (int value : {0x3F, 0xBF, 0x00, 0x7F, 0x40}) {
    SCOPED_TRACE(value);
    Seg7(20, 330, value, 0.5f);
    ExpectDigit(20, 330, value);
  }
  // The digit covers (x+4, y+4) to (x+26, y+41).
  gfx_reset();
  Seg7(20, 330, 0xFF, 0.5f);
  EXPECT_EQ(0, Lit(0, 0, 639, 333));
  EXPECT_EQ(0, Lit(0, 0, 23, 479));
  EXPECT_EQ(0, Lit(47, 0, 639, 479));
  EXPECT_EQ(0, Lit(0, 372, 639, 479));
  EXPECT_EQ(12, Px(46, 371));
}

TEST_F(OutputTest, DotMatrixFiveBySeven) {
  struct Case { int cols, rows; } cases[] = {{0x10, 0x40}, {0xF0, 0xC0}};  // upper bits ignored
  for (const Case& c : cases) {
    gfx_reset();
    Dot57(110, 330, c.cols, c.rows);
    EXPECT_EQ(25, Count(110, 330, 114, 334, 14));
    EXPECT_EQ(25, Count(110, 330, 144, 378, 14));
    EXPECT_EQ(34 * 25, Count(110, 330, 144, 378, 7));
  }
  gfx_reset();
  Dot57(110, 330, 0x01, 0x01);  // bottom-right dot
  EXPECT_EQ(14, Px(110 + 28, 330 + 42));
  EXPECT_EQ(25, Count(110, 330, 144, 378, 14));
}

TEST_F(OutputTest, SixteenByEightyMatrixKeepsScannedColumns) {
  IRAM(SFR_P3) = 3;
  IRAM(SFR_P1) = 0x01;
  IRAM(SFR_P2) = 0x80;
  DrawOutput(0);
  EXPECT_EQ(14, Dot16(3, 0));
  EXPECT_EQ(14, Px(292, 340));  // bottom dot of column 3
  EXPECT_EQ(7, Dot16(3, 1));
  EXPECT_EQ(7, Dot16(2, 0));
  EXPECT_EQ(9, Count(292, 280, 294, 282, 14));

  IRAM(SFR_P3) = 4;
  IRAM(SFR_P1) = 0x02;
  IRAM(SFR_P2) = 0x00;
  DrawOutput(0);
  EXPECT_EQ(14, Dot16(3, 0));  // column 3 kept
  EXPECT_EQ(14, Dot16(3, 15));
  EXPECT_EQ(14, Dot16(4, 1));
  EXPECT_EQ(7, Dot16(4, 0));

  DrawOutput(1);  // a full paint shows only the addressed column
  EXPECT_EQ(7, Dot16(3, 0));
  EXPECT_EQ(7, Dot16(3, 15));
  EXPECT_EQ(14, Dot16(4, 1));
  EXPECT_EQ(9, Count(280, 280, 599, 343, 14));
}

TEST_F(OutputTest, SixteenByEightyPaintsOnlyTheAddressedColumnAfterTheFirst) {
  Dot16_80(280, 280, 0, 0xFF, 0xFF);
  EXPECT_EQ(1, out.Dot16Flag);
  gfx_reset();
  Dot16_80(280, 280, 10, 0xFF, 0x00);
  EXPECT_EQ(0, Lit(0, 0, 319, 479));
  EXPECT_EQ(0, Lit(323, 0, 639, 479));
  EXPECT_EQ(8 * 9, Count(320, 280, 322, 343, 14));
  gfx_reset();
  Dot16_80(280, 280, 200, 0xFF, 0xFF);  // no such column: nothing drawn
  EXPECT_EQ(0, Lit(0, 0, 639, 479));
}

TEST_F(OutputTest, DecodedDigitBankKeepsEachPlace) {
  IRAM(SFR_P1) = 0x05;
  DrawOutput(0);
  ExpectDigit(500, 350, 0x6D);  // place 0 is the rightmost
  IRAM(SFR_P1) = 0x13;
  DrawOutput(0);
  ExpectDigit(500, 350, 0x6D);
  ExpectDigit(470, 350, 0x4F);
  IRAM(SFR_P1) = 0x25;
  DrawOutput(0);
  ExpectDigit(440, 350, 0x6D);

  uint32_t g = surface.generation;
  Seg138(290, 350, 0x8F);  // bit 7 set: no place
  EXPECT_EQ(g, surface.generation);

  IRAM(SFR_P1) = 0x8F;
  DrawOutput(1);  // a full redraw blanks all places, then draws the addressed one
  ExpectDigit(470, 350, 0x00);
  ExpectDigit(500, 350, 0x00);
}

// Every value at every place of the bank, as drawn.
TEST_F(OutputTest, DecodedDigitBankDrawsEachValueAtEachPlace) {
  for (int p = 0; p < 8; ++p)
    for (int v = 0; v < 16; ++v) {
      SCOPED_TRACE(testing::Message() << "place " << p << ", value " << v);
      IRAM(SFR_P1) = uint8_t(p * 16 + v);
      DrawOutput(0);
      ExpectDigit(500 - 30 * p, 350, kBankSegs[v]);
    }
}

// Every value at every place, segment by segment along the whole of each
// line as drawn: a digit of the bank at (x, y) draws a from (x+5, y+4) to
// (x+20, y+4), b and c down x+22, d along y+40, e and f down x+4, g along
// y+22, each line doubled one pixel down and right; the middle of each
// line (clear of the corners where lines meet) is lit (12) or dark (7).
TEST_F(OutputTest, DecodedDigitBankLightsTheDecoderShapes) {
  struct Span { int x1, y1, x2, y2; };
  static const Span kMiddles[7] = {{8, 4, 17, 4},  {22, 8, 22, 17}, {22, 26, 22, 35}, {8, 40, 17, 40},
                                   {4, 26, 4, 35}, {4, 8, 4, 17},   {8, 22, 17, 22}};
  for (int p = 0; p < 8; ++p)
    for (int v = 0; v < 16; ++v) {
      IRAM(SFR_P1) = uint8_t(p * 16 + v);
      DrawOutput(0);
      const int x = 500 - 30 * p, y = 350;
      std::string wrong;
      for (int seg = 0; seg < 7; ++seg) {
        const bool lit = std::strchr(kBankShapes[v], 'a' + seg) != nullptr;
        const Span& s = kMiddles[seg];
        int bad = 0;
        for (int t = 0; t <= 1; ++t)  // the line and its double
          for (int py = s.y1; py <= s.y2; ++py)
            for (int px = s.x1; px <= s.x2; ++px) bad += Px(x + px + t, y + py + t) != (lit ? 12 : 7);
        if (bad) wrong += std::string(1, char('a' + seg)) + (lit ? " dark " : " lit ");
      }
      if (Px(x + 24, y + 38) != 7) wrong += "dp lit";
      EXPECT_EQ(wrong, "") << "place " << p << ", value " << v << " (" << kBankShapes[v] << ")";
    }
}

TEST_F(OutputTest, SerialTransmissionInModeOne) {
  struct Case { int scon; bool open; bool sent; bool shown; } cases[] = {
      {0x50, true, true, true},    // mode 1, receiver on
      {0x40, true, true, true},    // REN is not looked at
      {0x00, true, false, false},  // mode 0
      {0x60, true, false, false},  // SM2 set
      {0x50, false, true, false},  // view closed: sent, not shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scon);
    SetUp();
    if (!c.open) m.SerialPos[0] -= 5;
    IRAM(SFR_SCON) = uint8_t(c.scon);
    IRAM(SFR_SBUF) = 0x41;
    DrawOutput(0);
    EXPECT_EQ(c.sent ? 0 : 0x41, IRAM(SFR_SBUF));
    EXPECT_EQ(c.sent, (IRAM(SFR_SCON) & 0x02) != 0);
    EXPECT_EQ(c.shown ? 'A' : ' ', out.data[0][0]);
    EXPECT_EQ(c.shown ? 1 : 0, out.posX);
    EXPECT_EQ(c.shown, Count(285, 405, 292, 412, 13) > 0);
  }
}

TEST_F(OutputTest, SerialViewWrapsAtThirtyNineAndScrolls) {
  for (int i = 0; i < 39; ++i) SerialView('a' + i % 26);
  EXPECT_EQ(39, out.posX);
  EXPECT_EQ(0, out.posY);
  SerialView('X');  // the 40th character starts the next line
  EXPECT_EQ(1, out.posY);
  EXPECT_EQ('X', out.data[1][0]);
  EXPECT_GT(Count(285, 418, 292, 425, 13), 0);

  SerialView(13);
  SerialView(10);  // CR LF moves two lines
  EXPECT_EQ(3, out.posY);
  EXPECT_EQ(0, out.posX);
  SerialView('Y');
  SerialView(10);
  SerialView('Z');
  EXPECT_EQ(4, out.posY);
  EXPECT_EQ('Z', out.data[4][0]);

  for (int i = 0; i < 39; ++i) SerialView('z');
  // Row 4 was full: its 40th character scrolled the view by one line.
  EXPECT_EQ(4, out.posY);
  EXPECT_EQ(1, out.posX);
  EXPECT_EQ('X', out.data[0][0]);
  EXPECT_EQ('Y', out.data[2][0]);
  EXPECT_EQ('Z', out.data[3][0]);
  EXPECT_EQ('z', out.data[4][0]);
  EXPECT_EQ(' ', out.data[4][1]);
  EXPECT_EQ(52u, std::strlen(out.data[5]));
  // Line 0 now shows the X that was on line 1; line 1 (blank) was cleared.
  EXPECT_GT(Count(285, 405, 292, 412, 13), 0);
  EXPECT_EQ(0, Count(285, 418, 597, 430, 13));
}

TEST_F(OutputTest, ClosedDevicesAndFullConsoleDrawNothing) {
  CloseAll();
  IRAM(SFR_SCON) = 0x50;
  IRAM(SFR_SBUF) = 0x41;
  DrawOutput(1);
  EXPECT_EQ(0, Lit(0, 0, 639, 479));
  EXPECT_EQ(0, IRAM(SFR_SBUF));  // transmitted all the same

  SetUp();
  con.LimitY = 24;
  IRAM(SFR_SCON) = 0x50;
  IRAM(SFR_SBUF) = 0x41;
  DrawOutput(1);
  DrawOutput(0);
  EXPECT_EQ(0, Lit(0, 0, 639, 479));
  EXPECT_EQ(0x41, IRAM(SFR_SBUF));  // waits until the board is shown again
  EXPECT_EQ(0, IRAM(SFR_SCON) & 0x02);
  con.LimitY = 15;
  DrawOutput(0);
  EXPECT_EQ(0, IRAM(SFR_SBUF));
  EXPECT_EQ(0x02, IRAM(SFR_SCON) & 0x02);
}

TEST_F(OutputTest, WiringToOtherAreasAndAddressesOutsideThem) {
  m.LED0Pos[0] = 1;
  m.LED0Pos[1] = 0x1000;
  m.RAM[1][0x1000] = 0x80;
  m.LED1Pos[1] = 0x5000;  // names no byte: reads as 0
  m.Seg0Pos[0] = 7;       // no such area
  DrawOutput(0);
  EXPECT_EQ(81, Count(11, 281, 19, 289, 4));
  EXPECT_EQ(81, Count(31, 281, 39, 289, 7));
  EXPECT_EQ(0, out.led1data);
  EXPECT_EQ(0, out.seg0data);
}

}  // namespace
