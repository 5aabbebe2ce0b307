// Input devices of the board (two DIP switch banks and the 16-key keypad)
// and the live keyboard that works them, the serial line and the external
// interrupt pins while a program runs.
#include "board/input.h"

#include <cstring>

#include "board/console.h"
#include "board/serial_files.h"
#include "core/machine.h"
#include "core/peripherals.h"
#include "core/numtext.h"
#include "platform/keyboard.h"
#include "platform/surface.h"

// Memory bytes are both the inputs the program reads and the source of the pictures here.
// DrawInput compares each open device's byte with the copy cached in this state and repaints only
// on a difference. CheckInput goes the other way: a function key selects a device through Select,
// and later keys change that device's byte or the held key code. It then calls DrawInput, so
// memory is changed first and the picture follows.
InputState in;
void (*RunKeyHook)(int scan) = nullptr;

// Row as a one-hot high nibble, column as a one-hot low nibble.
const int KeyCodes[16] = {0x88, 0x84, 0x82, 0x81, 0x48, 0x44, 0x42, 0x41,
                          0x28, 0x24, 0x22, 0x21, 0x18, 0x14, 0x12, 0x11};

void ResetInput() {
  // -1 lies outside 0 to 255, so the first DrawInput paints every open device whatever its byte
  // holds.
  in.dip0data = in.dip1data = in.keybdata = -1;
  in.Fnflag = 0;
  in.pos = 0;
  in.InputPos = 0;
  in.KeyBoardData = 0;
}

// Runs ResetInput during static initialisation; the bool exists only to carry that call.
[[maybe_unused]] static const bool kInputStarted = (ResetInput(), true);

namespace {

inline bool Open(const int* pos) { return pos[0] >= 0; }
inline int Byte(const int* pos) { return MemRead(pos[0], unsigned(pos[1])); }

// Value 0..15 of a keypad key character, -1 for any other character.
int KeyValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void Select(const int* device, int fn) {
  in.InputPos = device[1];
  in.pos = device[0];
  in.Fnflag = fn;
}

}  // namespace

void DrawInput(int flag) {
  // The caches stay untouched while the console fills the screen, so a change made meanwhile is
  // still noticed later.
  if (con.LimitY == 24) return;
  const bool all = flag == 1;
  if (Open(m.Dip0Pos)) {
    int b = Byte(m.Dip0Pos);
    if (b != in.dip0data || all) { in.dip0data = b; DipSwitch(20, 400, b); }
  }
  if (Open(m.Dip1Pos)) {
    int b = Byte(m.Dip1Pos);
    if (b != in.dip1data || all) { in.dip1data = b; DipSwitch(150, 400, b); }
  }
  if (Open(m.KeybPos)) {
    int b = Byte(m.KeybPos);
    if (b != in.keybdata || all) { in.keybdata = b; Keyboard(180, 280, b); }
  }
}

void DipSwitch(int x, int y, int value) {
  gfx_setcolor(11);
  gfx_rectangle(x, y, x + 124, y + 52);
  gfx_outtextxy(x + 99, y + 19, "ON");
  gfx_outtextxy(x + 99, y + 35, "OFF");

  // Text is painted over what is there, so the old digits are blanked first.
  gfx_setfillstyle_solid(0);
  gfx_bar(x + 102, y + 4, x + 123, y + 18);
  char hex[16];
  itoh(value, hex, 2);
  gfx_setcolor(63);
  gfx_outtextxy(x + 102, y + 4, hex);

  for (int i = 0; i < 8; ++i) {
    const char num[2] = {char('0' + 7 - i), '\0'};
    gfx_setcolor(3);
    gfx_outtextxy(x + 12 * i + 5, y + 4, num);
    gfx_rectangle(x + 12 * i + 5, y + 16, x + 12 * i + 13, y + 45);
    // Switches run from bit 7 at the left to bit 0: 0x81 shows only the outermost two on.
    bool on = (value >> (7 - i)) & 1;
    gfx_setfillstyle_solid(on ? 63 : 0);
    gfx_bar(x + 12 * i + 6, y + 17, x + 12 * i + 12, y + 30);
    gfx_setfillstyle_solid(on ? 0 : 63);
    gfx_bar(x + 12 * i + 6, y + 32, x + 12 * i + 12, y + 44);
  }
}

void Keyboard(int x, int y, int value) {
  static const char kLegend[] = "0123456789ABCDEF";
  gfx_setcolor(20);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      int k = i + 4 * j;
      // The whole code must match: 0x44 lights key 5 (i = 1, j = 1), while 0x40 or 0 lights none.
      gfx_setfillstyle_solid(value == KeyCodes[k] ? 7 : 56);
      gfx_bar(x + 22 * i, y + 22 * j, x + 22 * i + 18, y + 22 * j + 18);
      const char legend[2] = {kLegend[k], '\0'};
      gfx_outtextxy(x + 22 * i + 7, y + 22 * j + 7, legend);
    }
}

namespace {
// Comparing the address again ends scanning when the keypad is moved to another address after its
// selection.
bool KeypadScanning() { return in.Fnflag == 3 && Open(m.KeybPos) && in.InputPos == m.KeybPos[1]; }
}  // namespace

bool InputWorksEveryPoll() { return serial_in_open || KeypadScanning(); }

int CheckInput() {
  // Sampled before the keypad step below overwrites the byte, because it decides whether the held
  // key is used up.
  const int low = MemRead(in.pos, unsigned(m.KeybPos[1])) & 0x0F;
  if (serial_in_open) SerialInFeed();

  if (kbhit()) {
    int c = getch();
    if (c == 0) {
      // An extended key arrives as 0 followed by its scan code, so the second read is needed to
      // consume the pair.
      const int scan = getch();
      switch (scan) {
        case 0x3B: Select(m.Dip0Pos, 1); put_string("\nInput: DipSwitch 1 "); break;
        case 0x3C: Select(m.Dip1Pos, 2); put_string("\nInput: DipSwitch 2 "); break;
        case 0x3D: Select(m.KeybPos, 3); put_string("\nInput: Keyboard "); break;
        case 0x3E: in.Fnflag = 4; put_string("\nPC Serial Emulator "); break;
        case 0x3F:
          // The request flag is raised only if this interrupt's own enable bit is set; the message
          // appears either way.
          if (IRAM(SFR_IE) & 0x01) Setbite(IRAM(SFR_TCON), 1);
          put_string("\nInterrupt 0 ");
          break;
        case 0x40:
          if (IRAM(SFR_IE) & 0x04) Setbite(IRAM(SFR_TCON), 3);
          put_string("\nInterrupt 1 ");
          break;
        default:
          if (RunKeyHook) RunKeyHook(scan);
          break;
      }
    } else {
      // Comes before the Esc test, so Esc is also sent down the serial line before it ends the
      // poll.
      if (in.Fnflag == 4 && SerialCanReceive()) SerialReceive(uint8_t(c));
      if (c == 27) return 1;
      int k = KeyValue(c);
      if (in.Fnflag == 3 && in.InputPos == m.KeybPos[1] && k >= 0) in.KeyBoardData = KeyCodes[k];
      if (c >= '0' && c <= '7' && (in.Fnflag == 1 || in.Fnflag == 2) &&
          (in.InputPos == m.Dip0Pos[1] || in.InputPos == m.Dip1Pos[1])) {
        // A selection that names no byte (a closed device, an address
        // outside the area) changes nothing.
        if (uint8_t* b = MemPtr(in.pos, unsigned(in.InputPos))) *b = uint8_t(*b ^ (1u << (c - '0')));
        DrawInput(0);
      }
    }
  }

  if (KeypadScanning()) {
    uint8_t* b = MemPtr(in.pos, unsigned(m.KeybPos[1]));
    // A zero byte is left alone. With key 5 held, a written 0x0F becomes 0x44 and the key stays
    // held; a written 0xF0 also becomes 0x44, but its zero low nibble releases the key, so the
    // next poll turns the byte to 0.
    if (b && *b != 0) {
      *b = uint8_t(in.KeyBoardData & 0xFF);
      if (low == 0) in.KeyBoardData = 0;
      DrawInput(0);
    }
  }
  return 0;
}
