// Output devices of the board: two LED bars, two seven-segment digits, the
// 5x7 and 16x80 dot matrices, the bank of eight digits behind a 3-to-8
// decoder and the serial view. DrawOutput runs after every instruction and
// draws a device only when one of its wired bytes changed.
#include "board/output.h"

#include <cstddef>
#include <cstring>

#include "board/console.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "platform/surface.h"

OutputState out;

const int SegTable[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7C, 0x07,
                          0x7F, 0x67, 0x58, 0x4C, 0x62, 0x69, 0x78, 0x00};

namespace {

// Segment lines in design units, one per bit (a b c d e f g dp).
struct SegLine { int x1, y1, x2, y2; };
constexpr SegLine kSegLines[8] = {
    {3, 0, 33, 0},   {36, 3, 36, 33}, {36, 39, 36, 69}, {3, 72, 33, 72},
    {0, 39, 0, 69},  {0, 3, 0, 33},   {3, 36, 33, 36},  {40, 69, 43, 72},
};

constexpr int kSerialRows = 6;
constexpr int kSerialBlank = 52;

void BlankSerialRow(char* row) {
  std::memset(row, ' ', kSerialBlank);
  row[kSerialBlank] = '\0';
}

void SerialFrame() {
  gfx_setcolor(63);
  gfx_rectangle(280, 400, 600, 470);
  gfx_setcolor(7);
  gfx_rectangle(282, 402, 598, 468);
}

inline bool Open(const int* pos) { return pos[0] >= 0; }

// The device positions lie side by side in the machine state, from Dot16Pos
// to SerialPos, so that one comparison tells whether any wiring changed.
constexpr size_t kPosBegin = offsetof(Machine, Dot16Pos);
constexpr size_t kPosBytes = offsetof(Machine, SerialPos) + sizeof(Machine::SerialPos) - kPosBegin;
static_assert(kPosBytes == 25 * sizeof(int), "device positions must be contiguous");

// What the last full pass read: the distinct wired bytes with their values,
// and the wiring. When none of them changed since a pass that left every
// cache equal to its byte, a pass would draw nothing, so it is skipped.
struct Watch {
  const uint8_t* ptr[16];
  uint8_t val[16];
  int n;
  bool armed;
  int pos[kPosBytes / sizeof(int)];
};
Watch watch;

inline const unsigned char* PosBlock() { return reinterpret_cast<const unsigned char*>(&m) + kPosBegin; }

inline int Byte(const int* pos, int slot) {
  const uint8_t* p = MemPtr(pos[0], unsigned(pos[slot]));
  if (!p) return 0;
  int i = 0;
  while (i < watch.n && watch.ptr[i] != p) ++i;
  if (i == watch.n && i < 16) {
    watch.ptr[i] = p;
    ++watch.n;
  }
  if (i < 16) watch.val[i] = *p;
  return *p;
}

// A byte for this pass to send: only on a chip whose serial port does not
// send by itself.
inline bool SerialPending() {
  return m.RAM[0][SFR_SBUF] != 0 && (m.RAM[0][SFR_SCON] & 0xE0) == 0x40 &&
         !CurrentChip->datasheet_peripherals;
}

// True when a pass would find nothing changed and nothing to transmit.
inline bool NothingChanged() {
  if (!watch.armed || SerialPending()) return false;
  // Branch-free word compare (a library memcmp call costs more than the rest).
  const int* now = reinterpret_cast<const int*>(PosBlock());
  int diff = 0;
  for (size_t i = 0; i < kPosBytes / sizeof(int); ++i) diff |= now[i] ^ watch.pos[i];
  if (diff) return false;
  for (int i = 0; i < watch.n; ++i)
    if (*watch.ptr[i] != watch.val[i]) return false;
  return true;
}

}  // namespace

void ResetOutput() {
  out.led0data = out.led1data = out.seg0data = out.seg1data = -1;
  out.dot5data1 = out.dot5data2 = -1;
  out.dot16data1 = out.dot16data2 = out.dot16data3 = -1;
  out.seg138data = -1;
  out.Dot16Flag = 0;
  out.Seg138Flag = 0;
  std::memset(out.data, 0, sizeof out.data);
  for (auto& row : out.data) BlankSerialRow(row);
  out.posX = 0;
  out.posY = 0;
  watch.armed = false;
}

// The caches start at -1 so that the first pass draws every open device.
[[maybe_unused]] static const bool kOutputStarted = (ResetOutput(), true);

// The full pass; kept out of line so that the common quick return of
// DrawOutput needs no stack frame.
[[gnu::noinline]] static void OutputPass(int flag);

void DrawOutput(int flag) {
  if (con.LimitY == 24) return;
  if (flag != 1 && NothingChanged()) return;
  OutputPass(flag);
}

static void OutputPass(int flag) {
  const bool all = flag == 1;
  watch.n = 0;
  bool transmitted = false;

  if (Open(m.LED0Pos)) {
    int b = Byte(m.LED0Pos, 1);
    if (b != out.led0data || all) { out.led0data = b; LED(10, 280, b); }
  }
  if (Open(m.LED1Pos)) {
    int b = Byte(m.LED1Pos, 1);
    if (b != out.led1data || all) { out.led1data = b; LED(10, 300, b); }
  }
  if (Open(m.Seg0Pos)) {
    int b = Byte(m.Seg0Pos, 1);
    if (b != out.seg0data || all) { out.seg0data = b; Seg7(20, 330, b, 0.5f); }
  }
  if (Open(m.Seg1Pos)) {
    int b = Byte(m.Seg1Pos, 1);
    if (b != out.seg1data || all) { out.seg1data = b; Seg7(60, 330, b, 0.5f); }
  }
  if (Open(m.Dot5Pos)) {
    int cx = Byte(m.Dot5Pos, 1), cy = Byte(m.Dot5Pos, 2);
    if (cx != out.dot5data1 || cy != out.dot5data2 || all) {
      out.dot5data1 = cx;
      out.dot5data2 = cy;
      Dot57(110, 330, cx, cy);
    }
  }
  if (all) {
    out.Dot16Flag = 0;
    out.Seg138Flag = 0;
    if (Open(m.SerialPos)) SerialFrame();
  }

  // Serial transmission in mode 1 (SM0 0, SM1 1, SM2 0).
  uint8_t& sbuf = m.RAM[0][SFR_SBUF];
  uint8_t& scon = m.RAM[0][SFR_SCON];
  if (SerialPending()) {
    if (Open(m.SerialPos)) SerialView(sbuf);
    if (SerialSentHook) SerialSentHook(sbuf);
    scon = uint8_t(scon | 0x02);  // TI
    sbuf = 0;
    transmitted = true;
  }

  if (Open(m.Dot16Pos)) {
    int col = Byte(m.Dot16Pos, 1), r0 = Byte(m.Dot16Pos, 2), r1 = Byte(m.Dot16Pos, 3);
    if (col != out.dot16data1 || r0 != out.dot16data2 || r1 != out.dot16data3 || all) {
      out.dot16data1 = col;
      out.dot16data2 = r0;
      out.dot16data3 = r1;
      Dot16_80(280, 280, col, r0, r1);
    }
  }
  if (Open(m.Seg138Pos)) {
    int b = Byte(m.Seg138Pos, 1);
    if (b != out.seg138data || all) { out.seg138data = b; Seg138(290, 350, b); }
  }

  // Every cache now holds its byte, unless the transmission above changed a
  // byte that a device had already read.
  std::memcpy(watch.pos, PosBlock(), kPosBytes);
  watch.armed = !transmitted && watch.n < 16;
}

void LED(int x, int y, int value) {
  for (int i = 0; i < 8; ++i) {
    gfx_setcolor(60);
    gfx_rectangle(x + 20 * i, y, x + 20 * i + 10, y + 10);
    gfx_setfillstyle_solid((value >> (7 - i)) & 1 ? 4 : 7);
    gfx_bar(x + 20 * i + 1, y + 1, x + 20 * i + 9, y + 9);
  }
}

void Seg7(int x, int y, int value, float scale) {
  for (int b = 7; b >= 0; --b) {
    const SegLine& l = kSegLines[b];
    // Truncation toward zero, as a conversion to int does.
    int X1 = int(l.x1 * scale + x + 4.0), Y1 = int(l.y1 * scale + y + 4.0);
    int X2 = int(l.x2 * scale + x + 4.0), Y2 = int(l.y2 * scale + y + 4.0);
    gfx_setcolor((value >> b) & 1 ? 60 : 7);
    gfx_line(X1, Y1, X2, Y2);
    gfx_line(X1 + 1, Y1 + 1, X2 + 1, Y2 + 1);
  }
}

void PutDot(int x, int y, int j) {
  gfx_setfillstyle_solid(j == 1 ? 62 : 7);
  gfx_bar(x, y, x + 4, y + 4);
}

void PutDotSmall(int x, int y, int j) {
  gfx_setfillstyle_solid(j == 1 ? 62 : 7);
  gfx_bar(x, y, x + 2, y + 2);
}

void Dot57(int x, int y, int valuex, int valuey) {
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 7; ++j) {
      int lit = ((valuex >> (4 - i)) & 1) && ((valuey >> (6 - j)) & 1);
      PutDot(x + 7 * i, y + 7 * j, lit);
    }
}

namespace {

void Dot16Column(int x, int y, int i, int valuex, int valuey1, int valuey2) {
  for (int r = 0; r < 8; ++r) {
    PutDotSmall(x + 4 * i, y + 4 * r, i == valuex && ((valuey1 >> r) & 1));
    PutDotSmall(x + 4 * i, y + 4 * (8 + r), i == valuex && ((valuey2 >> r) & 1));
  }
}

}  // namespace

void Dot16_80(int x, int y, int valuex, int valuey1, int valuey2) {
  if (out.Dot16Flag == 0) {
    for (int i = 0; i < 80; ++i) Dot16Column(x, y, i, valuex, valuey1, valuey2);
    out.Dot16Flag = 1;
  } else if (valuex >= 0 && valuex < 80) {
    // Column numbers from 80 up address no column and draw nothing.
    Dot16Column(x, y, valuex, valuex, valuey1, valuey2);
  }
}

void Seg138(int x, int y, int seg138) {
  if (out.Seg138Flag == 0) {
    for (int p = 0; p < 8; ++p) Seg7(x + (7 - p) * 30, y, SegTable[15], 0.5f);
    out.Seg138Flag = 1;
  }
  int p = seg138 / 16, v = seg138 % 16;
  if (p >= 0 && p <= 7) Seg7(x + (7 - p) * 30, y, SegTable[v < 0 ? 0 : v], 0.5f);
}

void ShowSentByte(int ch) {
  if (Open(m.SerialPos) && con.LimitY != 24) SerialView(ch);
}

void SerialView(int ch) {
  SerialFrame();
  if (ch == 13) { out.posX = 0; ++out.posY; }
  if (ch == 10) { ++out.posY; out.posX = 0; }
  if (out.posX > 38) { ++out.posY; out.posX = 0; }
  gfx_setcolor(61);
  if (out.posY >= 5) {
    gfx_setfillstyle_solid(0);
    gfx_bar(283, 403, 597, 467);
    for (int i = 0; i < 5; ++i) {
      std::memcpy(out.data[i], out.data[i + 1], sizeof out.data[i]);
      gfx_outtextxy(285, 405 + 13 * i, out.data[i]);
    }
    BlankSerialRow(out.data[kSerialRows - 1]);
    --out.posY;
  }
  if (ch == 13 || ch == 10) return;
  out.data[out.posY][out.posX] = char(ch);
  ++out.posX;
  gfx_outtextxy(285, 405 + 13 * out.posY, out.data[out.posY]);
}
