// The board as a user sees it: bytes set with the memory commands, device
// wiring changed with SET, OPEN and CLOSE, SWAP, and programs that read the
// switches, the keypad, the serial line and an interrupt pin while keys are
// typed. Screens are compared pixel by pixel at the devices' coordinates.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

// Runs the script after the start-up answers and loads the final screen.
SimRun Session(const std::string& script, Shot& shot) {
  SimRun r = RunSim(std::string(kStartN) + script);
  EXPECT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_TRUE(LoadShot(r.dir + "/screen.png", shot)) << r.dir;
  return r;
}

int CountColour(const Shot& s, int x1, int y1, int x2, int y2, int c) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += s.at(x, y) == c;
  return n;
}
int Lit(const Shot& s, int x1, int y1, int x2, int y2) {
  return (x2 - x1 + 1) * (y2 - y1 + 1) - CountColour(s, x1, y1, x2, y2, 0);
}

// Segment byte shown by the digit at (x, y): each segment's probe point is
// light red (12) when lit and light grey (7) when not; -1 for anything else.
int Digit(const Shot& s, int x, int y) {
  static const int probe[8][2] = {{12, 4}, {22, 12}, {22, 30}, {12, 40},
                                  {4, 30}, {4, 12},  {12, 22}, {24, 38}};
  int v = 0;
  for (int b = 0; b < 8; ++b) {
    int c = s.at(x + probe[b][0], y + probe[b][1]);
    if (c == 12)
      v |= 1 << b;
    else if (c != 7)
      return -1;
  }
  return v;
}

// LED i of the bar at (10, y): 1 lit (red), 0 dark (light grey), -1 other.
int Led(const Shot& s, int y, int i) {
  int c = s.at(15 + 20 * i, y + 5);
  return c == 4 ? 1 : c == 7 ? 0 : -1;
}
int LedByte(const Shot& s, int y) {
  int v = 0;
  for (int i = 0; i < 8; ++i) {
    int l = Led(s, y, i);
    if (l < 0) return -1;
    v = v << 1 | l;
  }
  return v;
}

int Dot16(const Shot& s, int col, int row) { return s.at(281 + 4 * col, 281 + 4 * row); }

// The byte at an internal RAM address as the last DI dump in the output shows it.
int DumpedByte(const std::string& out, unsigned addr) {
  char label[8];
  std::snprintf(label, sizeof label, "%04X:", addr & 0xFFF0);
  int found = -1;
  for (const std::string& line : Lines(out)) {
    if (line.rfind(label, 0) != 0) continue;
    std::istringstream in(line.substr(5));
    unsigned v = 0;
    for (unsigned i = 0; i <= (addr & 15) && (in >> std::hex >> v); ++i) {
    }
    found = int(v);
  }
  return found;
}

// Patterns the PC font puts on the screen in the serial view's colour (13).
bool SerialCell(const Shot& s, int line, int col) {
  return CountColour(s, 285 + 8 * col, 405 + 13 * line, 292 + 8 * col, 412 + 13 * line, 13) > 0;
}

TEST(BoardE2E, StartScreenDrawsEveryDevice) {
  Shot s;
  Session("", s);
  EXPECT_EQ(9, s.at(0, 270));
  EXPECT_EQ(9, s.at(639, 479));
  EXPECT_EQ(0, LedByte(s, 280));
  EXPECT_EQ(0, LedByte(s, 300));
  EXPECT_EQ(0, Digit(s, 20, 330));
  EXPECT_EQ(0, Digit(s, 60, 330));
  EXPECT_EQ(35 * 25, CountColour(s, 110, 330, 144, 378, 7));
  EXPECT_EQ(7, Dot16(s, 0, 0));
  EXPECT_EQ(7, Dot16(s, 79, 15));
  for (int k = 0; k < 7; ++k) EXPECT_EQ(0, Digit(s, 290 + 30 * k, 350)) << k;
  EXPECT_EQ(0x3F, Digit(s, 500, 350));  // byte 0 puts 0 in place 0
  EXPECT_EQ(11, s.at(20, 400));          // DIP banks
  EXPECT_EQ(11, s.at(150, 400));
  EXPECT_EQ(8, s.at(180, 280));          // keypad, every key up
  EXPECT_EQ(15, s.at(280, 400));         // serial view frame
  EXPECT_EQ(7, s.at(282, 402));
}

TEST(BoardE2E, OutputDevicesShowTheirPorts) {
  Shot s;
  Session("MP1 81\nMP3 3F\nMP2 80\n", s);
  EXPECT_EQ(0x81, LedByte(s, 280));
  EXPECT_EQ(0x3F, LedByte(s, 300));
  EXPECT_EQ(0x81, Digit(s, 20, 330));
  EXPECT_EQ(0x3F, Digit(s, 60, 330));
  // 5x7 matrix: all five columns (P3), bottom row only (P1 bit 0).
  EXPECT_EQ(5 * 25, CountColour(s, 110, 330, 144, 378, 14));
  EXPECT_EQ(25, CountColour(s, 110, 372, 114, 376, 14));
  // 16x80 matrix: column 0x3F, rows 0 and 7 from P1, row 15 from P2.
  EXPECT_EQ(14, Dot16(s, 63, 0));
  EXPECT_EQ(14, Dot16(s, 63, 7));
  EXPECT_EQ(14, Dot16(s, 63, 15));
  EXPECT_EQ(7, Dot16(s, 63, 1));
  // Column 0 keeps rows 0 and 7 from before P3 was set.
  EXPECT_EQ(14, Dot16(s, 0, 0));
  EXPECT_EQ(14, Dot16(s, 0, 7));
  EXPECT_EQ(5 * 9, CountColour(s, 280, 280, 599, 343, 14));
  // 0x81 addresses no place of the bank: the 0 of the start stays.
  EXPECT_EQ(0x3F, Digit(s, 500, 350));
}

TEST(BoardE2E, MultiplexedMatrixAndDigitBankKeepWhatWasScanned) {
  Shot s, full;
  SimRun r = Session("MP3 3\nMP1 1\nMP2 80\nMP3 4\nMP1 5\nMP1 13\n{SHOT scanned.png}\nOPEN\n", full);
  ASSERT_TRUE(LoadShot(r.dir + "/scanned.png", s));
  EXPECT_EQ(14, Dot16(s, 3, 0));   // column 3 as it was left
  EXPECT_EQ(14, Dot16(s, 3, 15));
  EXPECT_EQ(14, Dot16(s, 4, 0));   // column 4 with P1 = 13
  EXPECT_EQ(14, Dot16(s, 4, 1));
  EXPECT_EQ(14, Dot16(s, 4, 4));
  EXPECT_EQ(14, Dot16(s, 4, 15));
  EXPECT_EQ(7, Dot16(s, 4, 2));
  EXPECT_EQ(0x6D, Digit(s, 500, 350));  // 5 in place 0
  EXPECT_EQ(0x4F, Digit(s, 470, 350));  // 3 in place 1

  // A full redraw paints only the addressed column and digit afresh.
  EXPECT_EQ(7, Dot16(full, 3, 0));
  EXPECT_EQ(7, Dot16(full, 3, 15));
  EXPECT_EQ(14, Dot16(full, 4, 1));
  EXPECT_EQ(0x00, Digit(full, 500, 350));
  EXPECT_EQ(0x4F, Digit(full, 470, 350));
}

TEST(BoardE2E, SerialViewShowsTransmittedBytesWrapsAndScrolls) {
  std::string script = "MSCON 50\n";
  for (int i = 0; i < 39; ++i) script += "MSBUF 41\n";
  script += "MSBUF 42\n{SHOT wrapped.png}\n";
  // Three CRs lead to line 4; the CR after C scrolls by one line.
  script += "MSBUF 0D\nMSBUF 0D\nMSBUF 0D\nMSBUF 43\nMSBUF 0D\nMSBUF 44\nDI\n";
  Shot s, end;
  SimRun r = Session(script, end);
  ASSERT_TRUE(LoadShot(r.dir + "/wrapped.png", s));
  for (int col = 0; col < 39; ++col) EXPECT_TRUE(SerialCell(s, 0, col)) << col;
  EXPECT_EQ(0, CountColour(s, 597, 403, 597 + 7, 412, 13));  // no 40th column
  EXPECT_TRUE(SerialCell(s, 1, 0));                           // B wrapped
  EXPECT_FALSE(SerialCell(s, 1, 1));

  EXPECT_TRUE(SerialCell(end, 0, 0));   // B, moved up from line 1
  EXPECT_FALSE(SerialCell(end, 0, 1));
  EXPECT_EQ(0, CountColour(end, 283, 418, 597, 443, 13));  // lines 1 and 2 blank
  EXPECT_TRUE(SerialCell(end, 3, 0));   // C
  EXPECT_TRUE(SerialCell(end, 4, 0));   // D
  EXPECT_FALSE(SerialCell(end, 4, 1));

  EXPECT_EQ(0x52, DumpedByte(r.out, 0x98));  // TI set
  EXPECT_EQ(0x00, DumpedByte(r.out, 0x99));  // SBUF taken
}

TEST(BoardE2E, SetMovesLedBarOneToExternalRam) {
  Shot s;
  SimRun r = Session("SET LED1\n1\n1000\nE1000\nFF\n\nMP1 00\nOPEN\n", s);
  EXPECT_NE(std::string::npos, r.out.find("Position>  0090:1000")) << r.out;
  EXPECT_EQ(0xFF, LedByte(s, 280));
  EXPECT_EQ(0x00, LedByte(s, 300));
}

TEST(BoardE2E, CloseAllThenOpenLedOne) {
  Shot s;
  Session("MP1 81\nCLOSE ALL\nMP1 0C3\nOPEN LED1\n", s);
  EXPECT_EQ(9, s.at(0, 270));
  EXPECT_EQ(0xC3, LedByte(s, 280));
  EXPECT_EQ(Lit(s, 10, 280, 170, 290), Lit(s, 1, 271, 638, 478));
}

TEST(BoardE2E, ClosedDeviceStaysDark) {
  Shot s;
  Session("CLOSE SEG1\nMP1 0FF\nMP3 0FF\n", s);
  EXPECT_EQ(0, Lit(s, 20, 330, 50, 375));
  EXPECT_EQ(0xFF, Digit(s, 60, 330));
  EXPECT_EQ(0xFF, LedByte(s, 280));
}

TEST(BoardE2E, SwapHidesTheBoardAndHoldsTheSerialByte) {
  Shot s, back;
  SimRun r = Session("MSCON 50\nSWAP\nMSBUF 41\n{SHOT swapped.png}\nDI\nSWAP\nDI\n", back);
  ASSERT_TRUE(LoadShot(r.dir + "/swapped.png", s));
  EXPECT_EQ(0, CountColour(s, 0, 0, 639, 479, 9));   // no frame
  EXPECT_EQ(0, CountColour(s, 0, 0, 639, 479, 12));  // no LEDs or digits
  EXPECT_EQ(0, CountColour(s, 0, 0, 639, 479, 13));  // nothing sent to the view

  // While swapped the byte waits in SBUF; back with the board it is sent.
  size_t second = r.out.rfind(">DI");
  ASSERT_NE(std::string::npos, second);
  EXPECT_EQ(0x41, DumpedByte(r.out.substr(0, second), 0x99));
  EXPECT_EQ(0x50, DumpedByte(r.out.substr(0, second), 0x98));
  EXPECT_EQ(0x00, DumpedByte(r.out, 0x99));
  EXPECT_EQ(0x52, DumpedByte(r.out, 0x98));
  EXPECT_EQ(9, back.at(0, 270));
  EXPECT_TRUE(SerialCell(back, 0, 0));
}

TEST(BoardE2E, ProgramsReadTheBoardWhileKeysAreTyped) {
  // P1 copied to P2 for ever.
  const std::string copy = EpLines(0, {0xE5, 0x90, 0xF5, 0xA0, 0x80, 0xFA});
  // Keypad scan: leave 0xFF in P1, copy a non-zero answer to P2.
  const std::string scan =
      EpLines(0, {0x75, 0x90, 0xFF, 0xE5, 0x90, 0x60, 0xF9, 0xF5, 0xA0, 0x80, 0xF5});
  // Serial receiver in mode 1 (timer 1 in mode 2 for the baud rate): each
  // received byte to P2.
  const std::string serial = EpLines(0, {0x75, 0x89, 0x20, 0x75, 0x98, 0x50, 0x30, 0x98, 0xFD,
                                         0xE5, 0x99, 0xF5, 0xA0, 0xC2, 0x98, 0x80, 0xF5});
  // External interrupt 0 writes 55 to P2; the main loop enables it with IE.
  auto irq = [](int ie) {
    return EpLines(0, {0x02, 0x00, 0x30, 0x75, 0xA0, 0x55, 0x32}) +
           EpLines(0x30, {0x75, 0xA8, ie, 0x80, 0xFE});
  };
  struct Case { const char* name; std::string program; const char* keys; int p1, p2; } cases[] = {
      {"DIP bank 1", copy, "{F1}{WAIT 50}0{WAIT 50}3{WAIT 50}8{WAIT 50}", 0x09, 0x09},
      {"keypad", scan, "{F3}{WAIT 50}5{WAIT 50}", -1, 0x44},
      {"serial line", serial, "{F4}{WAIT 50}x{WAIT 50}", -1, 0x78},
      {"INT0 enabled", irq(0x81), "{WAIT 20}{F5}{WAIT 50}", -1, 0x55},
      {"INT0 disabled", irq(0x80), "{WAIT 20}{F5}{WAIT 50}", -1, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shot s;
    SimRun r = Session(c.program + "G0\n{RUN}" + c.keys + "{ESC}\nDI\n", s);
    if (c.p1 >= 0) {
      EXPECT_EQ(c.p1, DumpedByte(r.out, 0x90));
    }
    EXPECT_EQ(c.p2, DumpedByte(r.out, 0xA0)) << r.out;
  }
}

}  // namespace
