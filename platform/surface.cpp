// The 640x480, 16-colour drawing surface: one byte of colour index per pixel
// and a 16-entry palette of 6-bit EGA codes. Drawing operations take
// coordinates relative to the viewport and clip to it when clipping is on
// (always to the screen).
#include "platform/surface.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/fonts.h"

Surface surface;

const uint8_t kDefaultPalette[16] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

namespace {

// Console cells are blitted when the pixels are next looked at: a cell blit
// records the glyph, and the pixels of a cell row are brought up to date
// before any other drawing touches that row and before the surface is read
// (gfx_sync). A cell blit replaces every pixel of its cell, so only the last
// blit of a cell since the row was brought up to date counts.
constexpr int kCellCols = SCREEN_W / 8, kCellRows = SCREEN_H / 16;
struct PendingCells {
  uint16_t glyph[kCellRows][kCellCols];  // character, fg << 8, bg << 12
  bool pending[kCellRows][kCellCols];
  uint32_t rows;                         // bit per row holding pending cells
};
PendingCells cells;
static_assert(kCellRows <= 32, "one bit per cell row");

void (*g_sync_hook)() = nullptr;
bool g_defer_cells = true;

void DrawCell(int col, int row, uint16_t glyph) {
  const uint8_t* g = kFont8x16[glyph & 0xFF];
  uint8_t f = uint8_t((glyph >> 8) & 15), b = uint8_t(glyph >> 12);
  for (int r = 0; r < 16; ++r) {
    uint8_t* p = &surface.pix[16 * row + r][8 * col];
    uint8_t bits = g[r];
    for (int i = 0; i < 8; ++i) p[i] = (bits & (0x80 >> i)) ? f : b;
  }
}

[[gnu::noinline]] void FlushCellRows(uint32_t mask) {
  mask &= cells.rows;
  cells.rows &= ~mask;
  for (int row = 0; mask; ++row, mask >>= 1) {
    if (!(mask & 1)) continue;
    for (int col = 0; col < kCellCols; ++col) {
      if (!cells.pending[row][col]) continue;
      cells.pending[row][col] = false;
      DrawCell(col, row, cells.glyph[row][col]);
    }
  }
}

// Brings the cell rows that pixels ay1..ay2 (absolute, any order) cross up
// to date, before something else draws there.
inline void TouchRows(int ay1, int ay2) {
  if (!cells.rows) return;
  if (ay1 > ay2) std::swap(ay1, ay2);
  if (ay2 < 0 || ay1 >= SCREEN_H) return;
  int r1 = ay1 < 0 ? 0 : ay1 / 16, r2 = ay2 >= SCREEN_H ? kCellRows - 1 : ay2 / 16;
  uint32_t mask = (r2 >= 31 ? ~0u : (1u << (r2 + 1)) - 1) & ~((1u << r1) - 1);
  if (cells.rows & mask) FlushCellRows(mask);
}

// Clipping bounds in absolute screen coordinates.
inline void Bounds(int& x1, int& y1, int& x2, int& y2) {
  if (surface.clip) {
    x1 = surface.vx1; y1 = surface.vy1; x2 = surface.vx2; y2 = surface.vy2;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > SCREEN_W - 1) x2 = SCREEN_W - 1;
    if (y2 > SCREEN_H - 1) y2 = SCREEN_H - 1;
  } else {
    x1 = 0; y1 = 0; x2 = SCREEN_W - 1; y2 = SCREEN_H - 1;
  }
}

// Absolute-coordinate pixel inside the clipping bounds.
inline void Plot(int ax, int ay, int c, int bx1, int by1, int bx2, int by2) {
  if (ax < bx1 || ax > bx2 || ay < by1 || ay > by2) return;
  surface.pix[ay][ax] = uint8_t(c & 15);
}

// Fills the absolute rectangle (x1,y1)-(x2,y2), clipped, with colour c.
void Fill(int x1, int y1, int x2, int y2, int c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int bx1, by1, bx2, by2;
  Bounds(bx1, by1, bx2, by2);
  if (x1 < bx1) x1 = bx1;
  if (y1 < by1) y1 = by1;
  if (x2 > bx2) x2 = bx2;
  if (y2 > by2) y2 = by2;
  if (x1 > x2 || y1 > y2) return;
  TouchRows(y1, y2);
  for (int y = y1; y <= y2; ++y) std::memset(&surface.pix[y][x1], c & 15, size_t(x2 - x1 + 1));
  ++surface.generation;
}

}  // namespace

void gfx_reset() {
  cells.rows = 0;  // every pixel is cleared: what was pending is gone
  std::memset(cells.pending, 0, sizeof cells.pending);
  std::memset(surface.pix, 0, sizeof surface.pix);
  std::memcpy(surface.palette, kDefaultPalette, sizeof surface.palette);
  surface.color = 15;
  surface.fillcolor = 15;
  surface.vx1 = 0;
  surface.vy1 = 0;
  surface.vx2 = SCREEN_W - 1;
  surface.vy2 = SCREEN_H - 1;
  surface.clip = true;
  ++surface.generation;
}

void gfx_setcolor(int c) { surface.color = c; }
int gfx_getcolor() { return surface.color; }

void gfx_putpixel(int x, int y, int c) {
  int bx1, by1, bx2, by2;
  Bounds(bx1, by1, bx2, by2);
  TouchRows(y + surface.vy1, y + surface.vy1);
  Plot(x + surface.vx1, y + surface.vy1, c, bx1, by1, bx2, by2);
  ++surface.generation;
}

void gfx_line(int x1, int y1, int x2, int y2) {
  int bx1, by1, bx2, by2;
  Bounds(bx1, by1, bx2, by2);
  int c = surface.color;
  x1 += surface.vx1; x2 += surface.vx1;
  y1 += surface.vy1; y2 += surface.vy1;
  // Horizontal and vertical lines (most of what the board draws) are filled
  // as spans; they cover exactly the pixels the general case would.
  if (y1 == y2 || x1 == x2) {
    Fill(x1, y1, x2, y2, c);
    ++surface.generation;
    return;
  }
  // Bresenham, both end points included.
  TouchRows(y1, y2);
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x1, y1, c, bx1, by1, bx2, by2);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
  ++surface.generation;
}

void gfx_rectangle(int x1, int y1, int x2, int y2) {
  gfx_line(x1, y1, x2, y1);
  gfx_line(x2, y1, x2, y2);
  gfx_line(x2, y2, x1, y2);
  gfx_line(x1, y2, x1, y1);
}

void gfx_setfillstyle_solid(int c) { surface.fillcolor = c; }

void gfx_bar(int x1, int y1, int x2, int y2) {
  Fill(x1 + surface.vx1, y1 + surface.vy1, x2 + surface.vx1, y2 + surface.vy1, surface.fillcolor);
}

void gfx_outtextxy(int x, int y, const char* s) {
  int bx1, by1, bx2, by2;
  Bounds(bx1, by1, bx2, by2);
  int c = surface.color;
  int ax = x + surface.vx1, ay = y + surface.vy1;
  TouchRows(ay, ay + 7);
  for (; *s; ++s, ax += 8) {
    if (ax > bx2) break;
    if (ax + 7 < bx1 || ay > by2 || ay + 7 < by1) continue;
    const uint8_t* g = kFont8x8[static_cast<unsigned char>(*s)];
    for (int r = 0; r < 8; ++r) {
      uint8_t bits = g[r];
      if (!bits) continue;
      for (int b = 0; b < 8; ++b)
        if (bits & (0x80 >> b)) Plot(ax + b, ay + r, c, bx1, by1, bx2, by2);
    }
  }
  ++surface.generation;
}

void gfx_setviewport(int x1, int y1, int x2, int y2, bool clip) {
  surface.vx1 = x1;
  surface.vy1 = y1;
  surface.vx2 = x2;
  surface.vy2 = y2;
  surface.clip = clip;
}

void gfx_clearviewport() {
  // Clears the viewport's own rectangle (within the screen) to colour 0,
  // whether clipping is on or not.
  bool clip = surface.clip;
  surface.clip = true;
  Fill(surface.vx1, surface.vy1, surface.vx2, surface.vy2, 0);
  surface.clip = clip;
}

void gfx_putimage(int x, int y, const uint8_t* img) {
  if (!img) return;
  int w = (img[0] | img[1] << 8) + 1;
  int h = (img[2] | img[3] << 8) + 1;
  int bpl = (w + 7) / 8;
  int bx1, by1, bx2, by2;
  Bounds(bx1, by1, bx2, by2);
  int ax = x + surface.vx1, ay = y + surface.vy1;
  TouchRows(ay, ay + h - 1);
  const uint8_t* row = img + 4;
  for (int r = 0; r < h; ++r, row += 4 * bpl) {
    int py = ay + r;
    if (py < by1 || py > by2) continue;
    for (int i = 0; i < w; ++i) {
      int px = ax + i;
      if (px < bx1 || px > bx2) continue;
      int byte = i / 8, mask = 0x80 >> (i % 8);
      int c = 0;
      for (int p = 0; p < 4; ++p)  // colour bit 3 first
        if (row[p * bpl + byte] & mask) c |= 8 >> p;
      surface.pix[py][px] = uint8_t(c);
    }
  }
  ++surface.generation;
}

void gfx_setallpalette(const uint8_t codes[16]) {
  for (int i = 0; i < 16; ++i) surface.palette[i] = codes[i] & 0x3F;
  ++surface.generation;
}

void gfx_blit_cell(int col, int row, unsigned char ch, int fg, int bg) {
  if (col < 0 || col >= kCellCols || row < 0 || row >= kCellRows) return;
  const uint16_t glyph = uint16_t(ch | (fg & 15) << 8 | (bg & 15) << 12);
  ++surface.generation;
  if (!g_defer_cells) {
    TouchRows(16 * row, 16 * row + 15);
    DrawCell(col, row, glyph);
    return;
  }
  cells.glyph[row][col] = glyph;
  cells.pending[row][col] = true;
  cells.rows |= 1u << row;
}

void gfx_blit_cells(int col, int row, const unsigned char* s, int n, int fg, int bg) {
  if (row < 0 || row >= kCellRows || !g_defer_cells) {
    for (int i = 0; i < n; ++i) gfx_blit_cell(col + i, row, s[i], fg, bg);
    return;
  }
  const uint16_t colours = uint16_t((fg & 15) << 8 | (bg & 15) << 12);
  int first = col < 0 ? -col : 0;
  int last = col + n > kCellCols ? kCellCols - col : n;
  if (first >= last) return;
  uint16_t* glyph = cells.glyph[row] + col;
  bool* pending = cells.pending[row] + col;
  for (int i = first; i < last; ++i) {
    glyph[i] = uint16_t(s[i] | colours);
    pending[i] = true;
  }
  cells.rows |= 1u << row;
  ++surface.generation;
}

void gfx_defer_cells(bool on) {
  gfx_sync();
  g_defer_cells = on;
}

void gfx_set_sync_hook(void (*hook)()) { g_sync_hook = hook; }

void gfx_sync() {
  if (g_sync_hook) g_sync_hook();
  if (cells.rows) FlushCellRows(~0u);
}

void ega_to_rgb(uint8_t code, uint8_t rgb[3]) {
  // EGA code bits: 0 blue, 1 green, 2 red (2/3 intensity each);
  // 3 blue, 4 green, 5 red (1/3 intensity each).
  static const int hi[3] = {2, 1, 0}, lo[3] = {5, 4, 3};
  for (int k = 0; k < 3; ++k)
    rgb[k] = uint8_t(((code >> hi[k]) & 1) * 0xAA + ((code >> lo[k]) & 1) * 0x55);
}
