// Output devices of the board: two LED bars, two seven-segment digits, the
// 5x7 and 16x80 dot matrices, the bank of eight digits behind a 3-to-8
// decoder and the serial view.
//
// After every instruction the output pass brings each device's model (what
// it shows: the bytes, the matrix columns, the digit places, the serial rows)
// up to date wherever the board's drawing rules would draw, and completes a
// serial transmission. The pixels are drawn from the model only when the
// screen is looked at (ShowOutput); every device owns its own rectangle, so
// they come out as drawing at every change gives them. That drawing is kept
// as the reference the model is checked against (UseReferenceDrawing).
#include "board/output.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "board/console.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "platform/surface.h"

OutputState out;

const int SegTable[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7C, 0x07,
                          0x7F, 0x67, 0x58, 0x4C, 0x62, 0x69, 0x78, 0x00};

namespace {

// Where the devices are drawn.
constexpr int kLed0X = 10, kLed0Y = 280, kLed1X = 10, kLed1Y = 300;
constexpr int kSeg0X = 20, kSeg1X = 60, kSegY = 330;
constexpr int kDot5X = 110, kDot5Y = 330;
constexpr int kDot16X = 280, kDot16Y = 280;
constexpr int kBankX = 290, kBankY = 350;
constexpr int kSerialTextX = 285, kSerialTextY = 405, kSerialLine = 13;

// Segment lines in design units, one per bit (a b c d e f g dp).
struct SegLine { int x1, y1, x2, y2; };
constexpr SegLine kSegLines[8] = {
    {3, 0, 33, 0},   {36, 3, 36, 33}, {36, 39, 36, 69}, {3, 72, 33, 72},
    {0, 39, 0, 69},  {0, 3, 0, 33},   {3, 36, 33, 36},  {40, 69, 43, 72},
};

constexpr int kSerialRows = 6;
constexpr int kSerialShown = 5;
constexpr int kSerialBlank = 52;
constexpr int kDot16Cols = 80;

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

void SerialClear() {
  gfx_setfillstyle_solid(0);
  gfx_bar(283, 403, 597, 467);
}

void SerialRow(int row) {
  gfx_setcolor(61);
  gfx_outtextxy(kSerialTextX, kSerialTextY + kSerialLine * row, out.data[row]);
}

inline bool Open(const int* pos) { return pos[0] >= 0; }

// The device positions lie side by side in the machine state, from Dot16Pos
// to SerialPos, so that one comparison tells whether any wiring changed.
constexpr size_t kPosBegin = offsetof(Machine, Dot16Pos);
constexpr size_t kPosBytes = offsetof(Machine, SerialPos) + sizeof(Machine::SerialPos) - kPosBegin;
static_assert(kPosBytes == 25 * sizeof(int), "device positions must be contiguous");

// The wiring resolved to the bytes the devices read: null for a closed
// device, a zero byte for an address that names no byte. Resolved again
// whenever the positions differ from those it was made for.
struct Wiring {
  int pos[kPosBytes / sizeof(int)];
  bool valid;
  const uint8_t *led0, *led1, *seg0, *seg1, *dot5x, *dot5y, *col, *row0, *row1, *bank;
  bool serial;
  const uint8_t* distinct[16];  // the distinct bytes read, in the order first read
  int n;
};
Wiring wiring;
const uint8_t kNoByte = 0;

// True when the last pass left every cache equal to its byte: a pass would
// then draw nothing unless one of the distinct bytes (or the wiring) changed.
bool g_settled = false;

inline const unsigned char* PosBlock() { return reinterpret_cast<const unsigned char*>(&m) + kPosBegin; }

inline bool WiringChanged() {
  // Branch-free word compare (a library memcmp call costs more than the rest).
  const int* now = reinterpret_cast<const int*>(PosBlock());
  int diff = 0;
  for (size_t i = 0; i < kPosBytes / sizeof(int); ++i) diff |= now[i] ^ wiring.pos[i];
  return diff != 0 || !wiring.valid;
}

const uint8_t* Resolve(const int* pos, int slot) {
  if (!Open(pos)) return nullptr;
  const uint8_t* p = MemPtr(pos[0], unsigned(pos[slot]));
  if (!p) return &kNoByte;
  int i = 0;
  while (i < wiring.n && wiring.distinct[i] != p) ++i;
  if (i == wiring.n) wiring.distinct[wiring.n++] = p;
  return p;
}

// The core's watch holds the distinct wired bytes, then SBUF and SCON that
// start a transmission, with their values after the last pass; it tells
// whether a pass would find nothing changed and nothing to transmit.
ByteWatch& cw = DrawOutputWatch;

void ResolveWiring() {
  Wiring& w = wiring;
  std::memcpy(w.pos, PosBlock(), kPosBytes);
  w.n = 0;
  // In the order the pass reads them.
  w.led0 = Resolve(m.LED0Pos, 1);
  w.led1 = Resolve(m.LED1Pos, 1);
  w.seg0 = Resolve(m.Seg0Pos, 1);
  w.seg1 = Resolve(m.Seg1Pos, 1);
  w.dot5x = Resolve(m.Dot5Pos, 1);
  w.dot5y = Resolve(m.Dot5Pos, 2);
  w.col = Resolve(m.Dot16Pos, 1);
  w.row0 = Resolve(m.Dot16Pos, 2);
  w.row1 = Resolve(m.Dot16Pos, 3);
  w.bank = Resolve(m.Seg138Pos, 1);
  w.serial = Open(m.SerialPos);
  w.valid = true;
  static_assert(10 + 2 <= ByteWatch::kMax, "room for every wired byte, SBUF and SCON");
  cw.armed = false;
  cw.n = 0;
  for (int i = 0; i < w.n; ++i) cw.at[cw.n++] = w.distinct[i];
  cw.at[cw.n++] = &m.RAM[0][SFR_SBUF];
  cw.at[cw.n++] = &m.RAM[0][SFR_SCON];
  for (int i = cw.n; i < ByteWatch::kFixed; ++i) cw.at[i] = &kNoByte;
}

// A byte for this pass to send: only on a chip whose serial port does not
// send by itself.
inline bool SerialPending() {
  return m.RAM[0][SFR_SBUF] != 0 && (m.RAM[0][SFR_SCON] & 0xE0) == 0x40 &&
         !CurrentChip->datasheet_peripherals;
}

inline void RecordWatched() {
  for (int i = 0; i < std::max(cw.n, int(ByteWatch::kFixed)); ++i) cw.was[i] = *cw.at[i];
}

inline bool NothingChanged() {
  if (!g_settled || SerialPending() || WiringChanged()) return false;
  for (int i = 0; i < cw.n; ++i)
    if (*cw.at[i] != cw.was[i]) return false;
  return true;
}

// ---- what is still to be drawn ---------------------------------------------

enum : unsigned { kLed0 = 1, kLed1 = 2, kSeg0 = 4, kSeg1 = 8, kDot5 = 16 };

struct Pending {
  bool any;
  unsigned devices;       // kLed0 ... kDot5
  uint64_t columns[2];    // 16x80 matrix columns, bit per column
  unsigned places;        // digit bank places, bit per place
  bool frame;             // the serial view's frame
  bool cleared;           // the serial view scrolled: clear, then rows 0 to 4
  unsigned rows;          // serial rows painted since
};
Pending pend;

bool g_reference = false;

void MarkColumn(int i) { pend.columns[i >> 6] |= uint64_t(1) << (i & 63); }

// The 16x80 matrix's rule: the first pass after a full repaint paints all
// columns (only the addressed one lit), later passes the addressed column.
void Dot16Model(int col, int r0, int r1) {
  const uint16_t lit = uint16_t((r0 & 0xFF) | (r1 & 0xFF) << 8);
  if (out.Dot16Flag == 0) {
    for (int i = 0; i < kDot16Cols; ++i) out.dot16cols[i] = i == col ? lit : 0;
    pend.columns[0] = ~uint64_t(0);
    pend.columns[1] = (uint64_t(1) << (kDot16Cols - 64)) - 1;
    out.Dot16Flag = 1;
  } else if (col >= 0 && col < kDot16Cols) {
    out.dot16cols[col] = lit;
    MarkColumn(col);
  }
}

// The digit bank's rule: the first pass after a full repaint blanks all
// places; then the byte's high nibble picks a place and its low nibble the
// digit shown there.
void Seg138Model(int b) {
  if (out.Seg138Flag == 0) {
    for (auto& p : out.places) p = uint8_t(SegTable[15]);
    pend.places = 0xFF;
    out.Seg138Flag = 1;
  }
  int p = b / 16, v = b % 16;
  if (p >= 0 && p <= 7) {
    out.places[p] = uint8_t(SegTable[v < 0 ? 0 : v]);
    pend.places |= 1u << p;
  }
}

// The serial view as drawn at every byte: the reference.
void SerialViewDrawn(int ch) {
  SerialFrame();
  if (ch == 13) { out.posX = 0; ++out.posY; }
  if (ch == 10) { ++out.posY; out.posX = 0; }
  if (out.posX > 38) { ++out.posY; out.posX = 0; }
  gfx_setcolor(61);
  if (out.posY >= kSerialShown) {
    gfx_setfillstyle_solid(0);
    gfx_bar(283, 403, 597, 467);
    for (int i = 0; i < kSerialShown; ++i) {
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

// The serial view's model. Text is painted over what is there, and a row
// only grows until the next scroll clears the view, so painting each marked
// row once with what it holds now covers what painting it at every byte
// would.
void SerialViewModel(int ch) {
  pend.any = true;
  pend.frame = true;
  if (ch == 13) { out.posX = 0; ++out.posY; }
  if (ch == 10) { ++out.posY; out.posX = 0; }
  if (out.posX > 38) { ++out.posY; out.posX = 0; }
  if (out.posY >= kSerialShown) {
    for (int i = 0; i < kSerialShown; ++i) std::memcpy(out.data[i], out.data[i + 1], sizeof out.data[i]);
    BlankSerialRow(out.data[kSerialRows - 1]);
    --out.posY;
    pend.cleared = true;
    pend.rows = 0;
  }
  if (ch == 13 || ch == 10) return;
  out.data[out.posY][out.posX] = char(ch);
  ++out.posX;
  pend.rows |= 1u << out.posY;
}

// How a pass shows a change: on the model (drawn later) or drawn at once.
struct ModelShow {
  static void Mark(unsigned d) { pend.devices |= d; pend.any = true; }
  static void Led0(int) { Mark(kLed0); }
  static void Led1(int) { Mark(kLed1); }
  static void Seg0(int) { Mark(kSeg0); }
  static void Seg1(int) { Mark(kSeg1); }
  static void Dot5(int, int) { Mark(kDot5); }
  static void Frame() { pend.frame = pend.any = true; }
  static void Dot16(int col, int r0, int r1) { Dot16Model(col, r0, r1); pend.any = true; }
  static void Bank(int b) { Seg138Model(b); pend.any = true; }
};

struct ReferenceShow {
  static void Led0(int b) { LED(kLed0X, kLed0Y, b); }
  static void Led1(int b) { LED(kLed1X, kLed1Y, b); }
  static void Seg0(int b) { Seg7(kSeg0X, kSegY, b, 0.5f); }
  static void Seg1(int b) { Seg7(kSeg1X, kSegY, b, 0.5f); }
  static void Dot5(int cx, int cy) { Dot57(kDot5X, kDot5Y, cx, cy); }
  static void Frame() { SerialFrame(); }
  static void Dot16(int col, int r0, int r1) { Dot16_80(kDot16X, kDot16Y, col, r0, r1); }
  static void Bank(int b) { Seg138(kBankX, kBankY, b); }
};

template <class Show, bool kLookAtWiring = true>
void OutputPass(int flag) {
  const bool all = flag == 1;
  if (kLookAtWiring && WiringChanged()) ResolveWiring();
  const Wiring& w = wiring;
  bool transmitted = false;

  // A device of one byte, wired or not: shown when its byte changed.
  auto one_byte = [all](const uint8_t* p, int& shown, void (*show)(int)) {
    if (!p) return;
    const int b = *p;
    if (b != shown || all) {
      shown = b;
      show(b);
    }
  };
  one_byte(w.led0, out.led0data, Show::Led0);
  one_byte(w.led1, out.led1data, Show::Led1);
  one_byte(w.seg0, out.seg0data, Show::Seg0);
  one_byte(w.seg1, out.seg1data, Show::Seg1);
  if (w.dot5x) {
    int cx = *w.dot5x, cy = *w.dot5y;
    if (cx != out.dot5data1 || cy != out.dot5data2 || all) {
      out.dot5data1 = cx;
      out.dot5data2 = cy;
      Show::Dot5(cx, cy);
    }
  }
  if (all) {
    out.Dot16Flag = 0;
    out.Seg138Flag = 0;
    if (w.serial) Show::Frame();
  }

  // Serial transmission in mode 1 (SM0 0, SM1 1, SM2 0).
  uint8_t& sbuf = m.RAM[0][SFR_SBUF];
  uint8_t& scon = m.RAM[0][SFR_SCON];
  if (SerialPending()) {
    if (w.serial) SerialView(sbuf);
    if (SerialSentHook) SerialSentHook(sbuf);
    scon = uint8_t(scon | 0x02);  // TI
    sbuf = 0;
    transmitted = true;
  }

  if (w.col) {
    int col = *w.col, r0 = *w.row0, r1 = *w.row1;
    if (col != out.dot16data1 || r0 != out.dot16data2 || r1 != out.dot16data3 || all) {
      out.dot16data1 = col;
      out.dot16data2 = r0;
      out.dot16data3 = r1;
      Show::Dot16(col, r0, r1);
    }
  }
  one_byte(w.bank, out.seg138data, Show::Bank);

  // Every cache now holds its byte, unless the transmission above changed a
  // byte that a device had already read.
  RecordWatched();
  g_settled = !transmitted;
}

}  // namespace

void UpdateOutput(int flag) {
  if (con.LimitY == 24) return;
  if (flag != 1 && NothingChanged()) return;
  if (g_reference)
    OutputPass<ReferenceShow>(flag);
  else
    OutputPass<ModelShow>(flag);
}

void ResetOutput() {
  ShowOutput();  // what was changed before is drawn as it was, then forgotten
  out.led0data = out.led1data = out.seg0data = out.seg1data = -1;
  out.dot5data1 = out.dot5data2 = -1;
  out.dot16data1 = out.dot16data2 = out.dot16data3 = -1;
  out.seg138data = -1;
  out.Dot16Flag = 0;
  out.Seg138Flag = 0;
  std::memset(out.dot16cols, 0, sizeof out.dot16cols);
  std::memset(out.places, 0, sizeof out.places);
  std::memset(out.data, 0, sizeof out.data);
  for (auto& row : out.data) BlankSerialRow(row);
  out.posX = 0;
  out.posY = 0;
  g_settled = false;
  wiring.valid = false;
  DrawOutputWatch.armed = false;
}

// The caches start at -1 so that the first pass draws every open device.
[[maybe_unused]] static const bool kOutputStarted = (ResetOutput(), gfx_set_sync_hook(ShowOutput), true);

void UseReferenceDrawing(bool on) {
  ShowOutput();
  g_reference = on;
}

void DrawOutput(int flag) {
  UpdateOutput(flag);
  ShowOutput();
}

void OutputAfterInstruction(int flag) {
  if (con.LimitY == 24) return;
  if (cw.armed && flag != 1) {
    // Called because a watched byte changed; the wiring is the one of the
    // last pass (ShowOutput disarms the watch, so that a command that
    // rewires the board is seen).
    if (g_reference)
      OutputPass<ReferenceShow, false>(flag);
    else
      OutputPass<ModelShow, false>(flag);
  } else {
    UpdateOutput(flag);
  }
  // Until then the pass is needed only after an instruction that changed a
  // watched byte.
  cw.armed = g_settled;
}

void ShowOutput() {
  DrawOutputWatch.armed = false;  // the next pass looks at the wiring again
  if (!pend.any) return;
  const Pending p = pend;
  pend = Pending{};
  if (p.devices & kLed0) ReferenceShow::Led0(out.led0data);
  if (p.devices & kLed1) ReferenceShow::Led1(out.led1data);
  if (p.devices & kSeg0) ReferenceShow::Seg0(out.seg0data);
  if (p.devices & kSeg1) ReferenceShow::Seg1(out.seg1data);
  if (p.devices & kDot5) ReferenceShow::Dot5(out.dot5data1, out.dot5data2);
  if (p.frame) SerialFrame();
  if (p.cleared) {
    SerialClear();
    for (int r = 0; r < kSerialShown; ++r) SerialRow(r);
  }
  for (int r = 0; r < kSerialShown; ++r)
    if (p.rows & (1u << r)) SerialRow(r);
  for (int i = 0; i < kDot16Cols; ++i)
    if (p.columns[i >> 6] & (uint64_t(1) << (i & 63)))
      Dot16Column(kDot16X, kDot16Y, i, out.dot16cols[i] & 0xFF, out.dot16cols[i] >> 8);
  for (int k = 0; k < 8; ++k)
    if (p.places & (1u << k)) Seg7(kBankX + (7 - k) * 30, kBankY, out.places[k], 0.5f);
}

void ShowSentByte(int ch) {
  // Kept in the model whatever the screen shows; drawn at once only while
  // the board is on the screen.
  if (Open(m.SerialPos) && (!g_reference || con.LimitY != 24)) SerialView(ch);
}

void SerialView(int ch) {
  if (g_reference)
    SerialViewDrawn(ch);
  else
    SerialViewModel(ch);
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

void Dot16Column(int x, int y, int i, int valuey1, int valuey2) {
  for (int r = 0; r < 8; ++r) {
    PutDotSmall(x + 4 * i, y + 4 * r, (valuey1 >> r) & 1);
    PutDotSmall(x + 4 * i, y + 4 * (8 + r), (valuey2 >> r) & 1);
  }
}

void Dot16_80(int x, int y, int valuex, int valuey1, int valuey2) {
  if (out.Dot16Flag == 0) {
    for (int i = 0; i < 80; ++i) Dot16Column(x, y, i, i == valuex ? valuey1 : 0, i == valuex ? valuey2 : 0);
    out.Dot16Flag = 1;
  } else if (valuex >= 0 && valuex < 80) {
    // Column numbers from 80 up address no column and draw nothing.
    Dot16Column(x, y, valuex, valuey1, valuey2);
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
