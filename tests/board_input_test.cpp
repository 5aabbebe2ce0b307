// Input devices (DIP switches, keypad) and the live keyboard of CheckInput.
#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "platform/backend.h"
#include "platform/fonts.h"

namespace {

// Polls the simulated board's inputs one key at a time and checks the result in memory, in the
// input state and in the pixels. Keys queues a script, each CheckInput call takes at most one key
// from it, and a function key must be polled first because it picks the device that later
// characters act on. Tests that run a table call SetUp again for each case; wiring changes,
// register values and Keys have to follow it, since it resets the machine and the input state.
class InputTest : public BoardTest {
 protected:
  // Keys for the running program, then a prompt line so that polls after
  // them find no key.
  static void Keys(const std::string& keys) { platform_use_script("{RUN}" + keys + "\nend\n"); }
  static bool ScreenHas(const char* text) {
    // Rows are searched one at a time, so a message wrapped over two rows is not found. The length
    // is capped at 80 because a full row need not hold a terminator.
    for (int y = 0; y < 29; ++y)
      if (std::string(con.ScreenBuf[y], strnlen(con.ScreenBuf[y], 80)).find(text) != std::string::npos)
        return true;
    return false;
  }
  // Set pixels of the 8x8 glyphs of s.
  static int GlyphPixels(const char* s) {
    // The sum matches a Count in the legend's colour only if the glyphs lie wholly inside the
    // counted rectangle and do not overlap.
    int n = 0;
    for (; *s; ++s)
      for (int r = 0; r < 8; ++r) n += __builtin_popcount(kFont8x8[static_cast<unsigned char>(*s)][r]);
    return n;
  }
};

TEST_F(InputTest, DipSwitchPicture) {
  DipSwitch(20, 400, 0x81);
  EXPECT_EQ(11, Px(20, 400));
  EXPECT_EQ(11, Px(144, 452));
  EXPECT_EQ(GlyphPixels("ONOFF"), Count(119, 419, 142, 442, 11));
  EXPECT_EQ(GlyphPixels("81"), Count(122, 404, 143, 418, 15));
  // The field is 22 by 15 pixels, 330 in all, so whatever the two digits leave unlit must be
  // background.
  EXPECT_EQ(22 * 15 - GlyphPixels("81"), Count(122, 404, 143, 418, 0));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    int x = 20 + 12 * i;
    bool on = i == 0 || i == 7;  // bits 7 and 0
    EXPECT_EQ(3, Px(x + 5, 416));
    EXPECT_EQ(3, Px(x + 13, 445));
    // Just one half of a switch is white: the upper 7x14 pixels when its bit is set, the lower
    // 7x13 when it is clear.
    EXPECT_EQ(7 * 14, Count(x + 6, 417, x + 12, 430, on ? 15 : 0));
    EXPECT_EQ(7 * 13, Count(x + 6, 432, x + 12, 444, on ? 0 : 15));
    EXPECT_EQ(GlyphPixels(std::string(1, char('7' - i)).c_str()), Count(x + 5, 404, x + 12, 411, 3));
  }
}

TEST_F(InputTest, KeypadShowsTheKeyWhoseCodeIsHeld) {
  // Each code has one bit per nibble: 0x80 >> (k / 4) for the row and 0x08 >> (k % 4) for the
  // column. Key 5 is in row 1, column 1, which gives 0x40 | 0x04 = 0x44.
  const int codes[16] = {0x88, 0x84, 0x82, 0x81, 0x48, 0x44, 0x42, 0x41,
                         0x28, 0x24, 0x22, 0x21, 0x18, 0x14, 0x12, 0x11};
  EXPECT_EQ(0, std::memcmp(codes, KeyCodes, sizeof codes));
  const char* legends = "0123456789ABCDEF";
  // 0x44 holds key 5 and 0x11 key F; 0x00 and 0x45 equal no code, so every key must stay dark.
  for (int value : {0x44, 0x00, 0x11, 0x45}) {
    SCOPED_TRACE(value);
    gfx_reset();
    Keyboard(180, 280, value);
    for (int k = 0; k < 16; ++k) {
      int x = 180 + 22 * (k % 4), y = 280 + 22 * (k / 4);
      int legend = GlyphPixels(std::string(1, legends[k]).c_str());
      // A key face is 19x19 = 361 pixels, less those its legend covers.
      EXPECT_EQ(361 - legend, Count(x, y, x + 18, y + 18, value == codes[k] ? 7 : 8)) << k;
      EXPECT_EQ(legend, Count(x + 7, y + 7, x + 14, y + 14, 4)) << k;
    }
  }
}

TEST_F(InputTest, DrawInputRedrawsOnlyChangedDevices) {
  DrawInput(0);
  EXPECT_EQ(11, Px(20, 400));
  EXPECT_EQ(11, Px(150, 400));
  EXPECT_EQ(8, Px(180, 280));
  // An unchanged generation shows that the second pass drew nothing, which comparing pixels could
  // not tell from an identical repaint.
  uint32_t g = surface.generation;
  DrawInput(0);
  EXPECT_EQ(g, surface.generation);
  IRAM(SFR_P3) = 0x01;
  DrawInput(0);
  EXPECT_NE(g, surface.generation);
  EXPECT_EQ(1, in.dip1data);
  EXPECT_EQ(0, in.dip0data);

  gfx_reset();
  // Taking 5 from the area number makes it negative, which closes the device.
  m.KeybPos[0] -= 5;
  con.LimitY = 24;
  DrawInput(1);
  EXPECT_EQ(0, Lit(0, 0, 639, 479));
  con.LimitY = 15;
  DrawInput(1);
  EXPECT_EQ(11, Px(20, 400));
  EXPECT_EQ(0, Px(180, 280));  // closed keypad
}

TEST_F(InputTest, FunctionKeysChooseTheDeviceAndPrintTheirMessage) {
  struct Case { const char* key; int fn; int pos; int addr; const char* msg; } cases[] = {
      {"{F1}", 1, 1, 0x1234, "Input: DipSwitch 1 "},
      {"{F2}", 2, 0, 0xB0, "Input: DipSwitch 2 "},
      {"{F3}", 3, 0, 0x90, "Input: Keyboard "},
      {"{F4}", 4, 0, 0, "PC Serial Emulator "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetUp();
    // Rewiring bank 1 before the key is polled shows that F1 takes over the device's current area
    // and address, not fixed ones.
    m.Dip0Pos[0] = 1;
    m.Dip0Pos[1] = 0x1234;
    Keys(c.key);
    EXPECT_EQ(0, CheckInput());
    EXPECT_EQ(c.fn, in.Fnflag);
    EXPECT_EQ(c.pos, in.pos);
    EXPECT_EQ(c.addr, in.InputPos);
    EXPECT_TRUE(ScreenHas(c.msg));
  }
}

TEST_F(InputTest, DipSwitchBitsFlip) {
  // A digit n flips bit n of the chosen bank, so the three zeros take P1 through 0x01, 0x00 and
  // 0x01, and the 7 after F2 turns P3 into 0x80.
  Keys("{F1}0008{F2}7");
  EXPECT_EQ(0, CheckInput());  // F1
  EXPECT_EQ(0, CheckInput());
  EXPECT_EQ(0x01, IRAM(SFR_P1));
  EXPECT_EQ(1, in.dip0data);  // redrawn at once
  EXPECT_EQ(0, CheckInput());
  EXPECT_EQ(0x00, IRAM(SFR_P1));
  EXPECT_EQ(0, CheckInput());
  EXPECT_EQ(0x01, IRAM(SFR_P1));
  EXPECT_EQ(0, CheckInput());  // "8": no such switch
  EXPECT_EQ(0x01, IRAM(SFR_P1));
  EXPECT_EQ(0, CheckInput());  // F2
  EXPECT_EQ(0, CheckInput());
  EXPECT_EQ(0x80, IRAM(SFR_P3));
  EXPECT_EQ(0x01, IRAM(SFR_P1));
}

TEST_F(InputTest, CharactersDriveNothingUntilAFunctionKeyChooses) {
  std::vector<uint8_t> before(&m.RAM[0][0], &m.RAM[0][0] + sizeof m.RAM);
  Keys("05a");
  // Three keys and four polls: the last one covers a poll that finds no key.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, CheckInput());
  EXPECT_EQ(0, std::memcmp(before.data(), m.RAM, sizeof m.RAM));
  EXPECT_EQ(0, m.SbufData);
}

// P1 as the program leaves it before each poll, and as the poll leaves it.
struct Poll { int before, after, held; };

// With the keypad chosen, a poll replaces a nonzero P1 by the held code, or by 0 when no key is
// held. If the low nibble was zero, the key is released after that write: 0xF0 still reads back
// 0x44, and the next 0xF0 gives 0x00. A zero P1 neither receives the code nor releases the key.
TEST_F(InputTest, KeypadScanAndRelease) {
  struct Case { const char* name; const char* keys; std::vector<Poll> polls; } cases[] = {
      {"held while the low nibble is set", "{F3}5",
       {{0xFF, 0x00, 0}, {0xFF, 0x44, 0x44}, {0xFF, 0x44, 0x44}, {0x0F, 0x44, 0x44},
        {0xF0, 0x44, 0}, {0xF0, 0x00, 0}}},
      {"released by the poll that reads it", "{F3}5",
       {{0xF0, 0x00, 0}, {0xF0, 0x44, 0}, {0xF0, 0x00, 0}, {0xF0, 0x00, 0}}},
      {"a zero port is left alone", "{F3}5",
       {{0x00, 0x00, 0}, {0x00, 0x00, 0x44}, {0x00, 0x00, 0x44}, {0xFF, 0x44, 0x44}}},
      {"lower-case letter", "{F3}a", {{0, 0, 0}, {0xFF, 0x22, 0x22}}},
      {"upper-case letter", "{F3}A", {{0, 0, 0}, {0xFF, 0x22, 0x22}}},
      {"not a key", "{F3}g", {{0, 0, 0}, {0xFF, 0x00, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Keys(c.keys);
    for (size_t i = 0; i < c.polls.size(); ++i) {
      SCOPED_TRACE(i);
      // The port is set again before each poll because the previous poll may have overwritten it.
      IRAM(SFR_P1) = uint8_t(c.polls[i].before);
      EXPECT_EQ(0, CheckInput());
      EXPECT_EQ(c.polls[i].after, IRAM(SFR_P1));
      EXPECT_EQ(c.polls[i].held, in.KeyBoardData);
    }
  }
}

TEST_F(InputTest, HeldKeyIsDrawnPressed) {
  Keys("{F3}5");
  IRAM(SFR_P1) = 0xFF;
  CheckInput();
  // The F3 poll left P1 at 0, and a zero port would not take the code of the key.
  IRAM(SFR_P1) = 0xFF;
  CheckInput();
  EXPECT_EQ(0x44, in.keybdata);
  // Key 5 sits one step of 22 pixels right and down from (180, 280).
  EXPECT_EQ(7, Px(202, 302));  // key 5 up in light grey
  EXPECT_EQ(8, Px(180, 280));
}

TEST_F(InputTest, SerialLineDeliversOneCharacterAtATime) {
  struct Case { int scon; const char* keys; int sbufdata; bool ri; int result; } cases[] = {
      {0x50, "{F4}x", 0x78, true, 0},
      {0x50, "{F4}xy", 0x78, true, 0},  // y arrives while RI is set: dropped
      {0x10, "{F4}x", 0, false, 0},     // mode 0
      {0x70, "{F4}x", 0, false, 0},     // SM2 set
      {0x50, "x", 0, false, 0},         // serial line not chosen
      {0x50, "{F4}{ESC}", 27, true, 1}, // Esc is delivered, then stops the run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    IRAM(SFR_SCON) = uint8_t(c.scon);
    Keys(c.keys);
    int result = 0;
    // Stopping at the first nonzero result keeps a later poll, which returns 0, from overwriting
    // it.
    for (int i = 0; i < 4 && !result; ++i) result = CheckInput();
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.sbufdata, m.SbufData);
    EXPECT_EQ(c.ri, (IRAM(SFR_SCON) & 0x01) != 0);
  }
}

TEST_F(InputTest, ExternalInterruptKeys) {
  // IE needs both the global enable, 0x80, and the interrupt's own bit, 0x01 or 0x04, before the
  // request flag in TCON is set. The message appears either way.
  struct Case { const char* key; int ie; int tcon; const char* msg; } cases[] = {
      {"{F5}", 0x81, 0x02, "Interrupt 0 "}, {"{F5}", 0x80, 0x00, "Interrupt 0 "},
      {"{F6}", 0x84, 0x08, "Interrupt 1 "}, {"{F6}", 0x81, 0x00, "Interrupt 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetUp();
    IRAM(SFR_IE) = uint8_t(c.ie);
    Keys(c.key);
    EXPECT_EQ(0, CheckInput());
    EXPECT_EQ(c.tcon, IRAM(SFR_TCON));
    EXPECT_TRUE(ScreenHas(c.msg));
  }
}

TEST_F(InputTest, EscStopsAndOtherExtendedKeysChangeNothing) {
  Keys("{F1}{F7}{UP}{LEFT}{F10}{ESC}");
  EXPECT_EQ(0, CheckInput());
  // The snapshot follows the F1 poll, so the four polls after it cover just F7, Up, Left and F10.
  std::vector<uint8_t> before(&m.RAM[0][0], &m.RAM[0][0] + sizeof m.RAM);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, CheckInput());
  EXPECT_EQ(1, in.Fnflag);
  EXPECT_EQ(0, std::memcmp(before.data(), m.RAM, sizeof m.RAM));
  EXPECT_EQ(1, CheckInput());
  EXPECT_EQ(0, CheckInput());  // one key per call; nothing waits now
}

TEST_F(InputTest, SelectionsThatNameNoByteChangeNoMemory) {
  struct Case { const char* name; void (*wire)(); const char* keys; } cases[] = {
      {"DIP bank chosen while closed", [] { m.Dip0Pos[0] -= 5; }, "{F1}01234567"},
      {"DIP address outside the area", [] { m.Dip0Pos[1] = 0x5000; }, "{F1}0123"},
      {"DIP area out of range", [] { m.Dip1Pos[0] = 9; }, "{F2}0123"},
      {"keypad chosen while closed", [] { m.KeybPos[0] -= 5; }, "{F3}5"},
      {"keypad address outside the area", [] { m.KeybPos[1] = 0x3000; }, "{F3}5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.wire();
    // Filling memory with ones makes a flipped bit or a stored key code visible, and gives the
    // keypad scan a nonzero port to act on.
    std::memset(m.RAM, 0xFF, sizeof m.RAM);
    std::vector<uint8_t> before(&m.RAM[0][0], &m.RAM[0][0] + sizeof m.RAM);
    Keys(c.keys);
    // Twelve polls outlast the longest script, F1 and eight digits.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(0, CheckInput());
    EXPECT_EQ(0, std::memcmp(before.data(), m.RAM, sizeof m.RAM));
  }
}

TEST_F(InputTest, ClosingTheKeypadAfterChoosingItStopsTheScan) {
  Keys("{F3}5");
  IRAM(SFR_P1) = 0xFF;
  CheckInput();
  // Closed between the choice and the key: the 5 is still taken as held, but its code no longer
  // reaches P1.
  m.KeybPos[0] -= 5;
  IRAM(SFR_P1) = 0xFF;
  CheckInput();
  EXPECT_EQ(0xFF, IRAM(SFR_P1));
  EXPECT_EQ(0x44, in.KeyBoardData);
}

}  // namespace
