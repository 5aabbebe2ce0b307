// Pixels of the drawing surface and the generated fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/fonts.h"
#include "platform/surface.h"

namespace {

// Draws with the gfx calls and checks the result by reading colour indices straight out of the
// shared surface. Each SurfaceTest starts from gfx_reset, and Px and Count call gfx_sync before
// they look, because cell blits may still be waiting to be written. Most tests pair a few exact
// pixels with a count over the whole screen, so that stray pixels fail as well as missing ones.
// The font test at the end needs no surface and looks only at the glyph tables.
class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { gfx_reset(); }
  // Coordinates are absolute screen positions, whatever viewport is set, and the array is indexed
  // row first.
  static int Px(int x, int y) {
    gfx_sync();
    return surface.pix[y][x];
  }
  // Number of pixels of colour c inside the absolute rectangle.
  static int Count(int x1, int y1, int x2, int y2, int c) {
    gfx_sync();
    int n = 0;
    // Both bounds are inclusive, which is why CountAll passes SCREEN_W - 1 and SCREEN_H - 1.
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += surface.pix[y][x] == c;
    return n;
  }
  static int CountAll(int c) { return Count(0, 0, SCREEN_W - 1, SCREEN_H - 1, c); }
};

TEST_F(SurfaceTest, ResetGivesDefaultPaletteAndBlackScreen) {
  EXPECT_EQ(0, std::memcmp(surface.palette, kDefaultPalette, 16));
  // Palette entries are six-bit EGA colour codes, not the indices themselves: index 6 holds 0x14
  // (brown) and indices 8 to 15 hold 0x38 to 0x3F.
  const uint8_t ega[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  EXPECT_EQ(0, std::memcmp(kDefaultPalette, ega, 16));
  EXPECT_EQ(SCREEN_W * SCREEN_H, CountAll(0));
}

TEST_F(SurfaceTest, LinesIncludeBothEndPoints) {
  struct Case { int x1, y1, x2, y2, pixels; } cases[] = {
      {10, 10, 20, 10, 11}, {20, 10, 10, 10, 11},  // horizontal, either direction
      {5, 5, 5, 9, 5},                              // vertical
      {0, 0, 7, 7, 8},                              // diagonal
      {3, 3, 3, 3, 1},                              // one point
      {100, 100, 110, 103, 11},                     // shallow: one pixel per column
  };
  for (const Case& c : cases) {
    // Without a reset in each round CountAll would add up the lines of the earlier cases. The
    // expected count is the larger of the two distances plus one: 100 to 110 gives 11.
    gfx_reset();
    gfx_setcolor(12);
    gfx_line(c.x1, c.y1, c.x2, c.y2);
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
    EXPECT_EQ(12, Px(c.x1, c.y1));
    EXPECT_EQ(12, Px(c.x2, c.y2));
    EXPECT_EQ(c.pixels, CountAll(12));
  }
}

TEST_F(SurfaceTest, OnlyLowFourBitsOfAColourCount) {
  gfx_setcolor(57);  // shows as 9
  gfx_line(0, 0, 0, 0);
  // The fill colour is masked like the line colour: 62 is 0x3E, and its low four bits give 14.
  gfx_setfillstyle_solid(62);
  gfx_bar(5, 5, 5, 5);
  EXPECT_EQ(9, Px(0, 0));
  EXPECT_EQ(14, Px(5, 5));
}

TEST_F(SurfaceTest, RectangleOutlineAndBarWithCorners) {
  gfx_setcolor(9);
  gfx_rectangle(0, 270, 639, 479);
  EXPECT_EQ(9, Px(0, 270));
  EXPECT_EQ(9, Px(639, 479));
  EXPECT_EQ(9, Px(639, 270));
  EXPECT_EQ(9, Px(0, 479));
  EXPECT_EQ(0, Px(1, 271));
  // Two full rows of 640, plus two columns over the 208 rows between them: 270 to 479 is 210 rows,
  // less the two already counted.
  EXPECT_EQ(2 * 640 + 2 * 208, CountAll(9));

  gfx_setfillstyle_solid(4);
  gfx_bar(20, 40, 10, 30);  // corners given in either order
  EXPECT_EQ(11 * 11, Count(10, 30, 20, 40, 4));
  EXPECT_EQ(11 * 11, CountAll(4));
}

TEST_F(SurfaceTest, ViewportIsRelativeClipsAndClears) {
  gfx_setfillstyle_solid(15);
  gfx_bar(0, 0, 639, 479);
  // The bounds are inclusive, so this viewport is 100 columns by 50 rows.
  gfx_setviewport(100, 100, 199, 149, true);
  gfx_clearviewport();
  EXPECT_EQ(100 * 50, Count(100, 100, 199, 149, 0));
  // The screen was filled with 15 first, so an equal total of zeros proves that nothing outside
  // the viewport was cleared.
  EXPECT_EQ(100 * 50, CountAll(0));

  gfx_setcolor(2);
  // Relative to the viewport this is row 110, columns 90 to 600; only columns 100 to 199 survive.
  gfx_line(-10, 10, 500, 10);  // clipped to the viewport's width
  EXPECT_EQ(2, Px(100, 110));
  EXPECT_EQ(2, Px(199, 110));
  EXPECT_EQ(15, Px(200, 110));
  EXPECT_EQ(100, CountAll(2));

  gfx_setviewport(100, 100, 199, 149, false);  // relative, clipped only by the screen
  gfx_setcolor(3);
  // Column 150 lies beyond the 100 columns of the viewport, yet it is drawn at 100 + 150 = 250
  // because clipping is off.
  gfx_line(150, 0, 150, 0);
  EXPECT_EQ(3, Px(250, 100));
  gfx_line(600, 0, 600, 0);  // off the screen: nothing
  EXPECT_EQ(1, CountAll(3));
}

TEST_F(SurfaceTest, TextPaintsOnlySetPixels) {
  gfx_setfillstyle_solid(1);
  gfx_bar(0, 0, 15, 7);
  gfx_setcolor(15);
  gfx_outtextxy(0, 0, "A ");
  int set = 0;
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 8; ++b) {
      // The highest bit of a font byte is the leftmost pixel. Where the bit is clear, the bar's
      // colour 1 has to show through.
      bool on = kFont8x8['A'][r] & (0x80 >> b);
      set += on;
      EXPECT_EQ(on ? 15 : 1, Px(b, r));
    }
  // An empty glyph would pass the loop above without any text having been drawn.
  EXPECT_GT(set, 0);
  EXPECT_EQ(64, Count(8, 0, 15, 7, 1));  // the blank left everything alone
}

TEST_F(SurfaceTest, TextClipsAtTheScreenEdge) {
  gfx_setcolor(15);
  // Only the top left 4x4 pixels of the first glyph fit, since the screen ends at 639 and 479; the
  // second glyph would start at column 644.
  gfx_outtextxy(636, 476, "MM");
  EXPECT_GT(CountAll(15), 0);  // part of the first glyph, nothing out of bounds
}

TEST_F(SurfaceTest, PutImageDecodesPlanesAndClips) {
  // 10x2 image: row 0 pixel i has colour i (i < 10, 16 wraps), row 1 colour 15.
  const int w = 10, h = 2, bpl = 2;
  // Four header bytes, then for each row four planes of bpl bytes. Ten pixels need two bytes per
  // plane, so the image takes 4 + 2 * 4 * 2 = 20 bytes.
  std::vector<uint8_t> img(4 + size_t(h) * 4 * bpl, 0);
  // The header stores width and height less one, in bytes 0 and 2; bytes 1 and 3 stay zero.
  img[0] = w - 1;
  img[2] = h - 1;
  for (int r = 0; r < h; ++r)
    for (int i = 0; i < w; ++i) {
      int c = r == 0 ? i : 15;
      // Plane 0 carries the highest colour bit. Pixel 9 of row 0 has colour 9, binary 1001, so it
      // sets bit 0x40 in the second byte of planes 0 and 3, at offsets 5 and 11.
      for (int p = 0; p < 4; ++p)
        if (c & (8 >> p)) img[4 + size_t(r) * 4 * bpl + p * bpl + i / 8] |= uint8_t(0x80 >> (i % 8));
    }
  gfx_putimage(165, 100, img.data());
  for (int i = 0; i < w; ++i) {
    EXPECT_EQ(i, Px(165 + i, 100));
    EXPECT_EQ(15, Px(165 + i, 101));
  }
  gfx_reset();
  gfx_putimage(635, 479, img.data());  // clipped to 5 pixels of row 0
  EXPECT_EQ(4, Px(639, 479));
  EXPECT_EQ(0, Count(0, 0, 634, 479, 15));
}

TEST_F(SurfaceTest, CellBlitReplacesTheWholeCell) {
  gfx_setfillstyle_solid(5);
  gfx_bar(0, 0, 639, 479);
  // The last cell of the 80x30 grid: its top left pixel is 79 * 8 = 632, 29 * 16 = 464.
  gfx_blit_cell(79, 29, 'W', 15, 0);
  int fg = 0;
  for (int r = 0; r < 16; ++r)
    for (int b = 0; b < 8; ++b) {
      bool on = kFont8x16['W'][r] & (0x80 >> b);
      fg += on;
      EXPECT_EQ(on ? 15 : 0, Px(632 + b, 464 + r));
    }
  EXPECT_EQ(128, fg + Count(632, 464, 639, 479, 0));
  EXPECT_EQ(640 * 480 - 128, CountAll(5));
  gfx_blit_cell(-1, 0, 'W', 15, 0);  // outside the 80x30 cells: nothing
  gfx_blit_cell(80, 0, 'W', 15, 0);
  gfx_blit_cell(0, 30, 'W', 15, 0);
  EXPECT_EQ(640 * 480 - 128, CountAll(5));
}

TEST_F(SurfaceTest, EveryChangeBumpsTheGeneration) {
  // The counter is read without a gfx_sync, so a cell blit has to change it at once, even while
  // its pixels are still waiting.
  uint32_t g = surface.generation;
  gfx_line(0, 0, 1, 1);
  EXPECT_NE(g, surface.generation);
  g = surface.generation;
  gfx_blit_cell(0, 0, 'x', 15, 0);
  EXPECT_NE(g, surface.generation);
  g = surface.generation;
  gfx_setallpalette(kDefaultPalette);
  EXPECT_NE(g, surface.generation);
}

// Cell blits wait for the pixels to be looked at: whatever drawing comes
// between them, the screen is the one that blitting at once gives. The same
// seeded mix of drawing is run both ways and compared pixel for pixel.
TEST_F(SurfaceTest, DeferredCellsGiveThePixelsOfBlittingAtOnce) {
  auto draw = [](bool defer) {
    gfx_defer_cells(defer);
    gfx_reset();
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
      // Unsigned arithmetic wraps by definition. The low bits of such a generator repeat quickly,
      // so next() drops eight of them.
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 8) % unsigned(n));
    };
    const unsigned char text[] = "sim51 board 0123456789";
    for (int k = 0; k < 3000; ++k) {
      gfx_setcolor(next(16));
      gfx_setfillstyle_solid(next(16));
      // Ranges from -10 to 649 and -10 to 489 let shapes start off the screen on each side.
      int x = next(660) - 10, y = next(500) - 10;
      switch (next(10)) {
        // Columns -1 to 80 and rows -1 to 30 reach one cell past the grid on each side, so the
        // ignored blits are mixed in too.
        case 0: case 1: case 2: gfx_blit_cell(next(82) - 1, next(32) - 1, text[next(22)], next(16), next(16)); break;
        case 3: gfx_blit_cells(next(82) - 2, next(30), text, next(22), 15, 0); break;
        case 4: gfx_line(x, y, next(640), next(480)); break;
        case 5: gfx_bar(x, y, x + next(40), y + next(40)); break;
        case 6: gfx_putpixel(x, y, next(16)); break;
        case 7: gfx_outtextxy(x, y, "ab"); break;
        case 8:
          // Left stays below 300 and right at or above it, likewise top and bottom around 200, so
          // the rectangle is never inverted. It stays in force for the drawing that follows.
          gfx_setviewport(next(300), next(200), 300 + next(300), 200 + next(250), next(2) == 1);
          if (next(8) == 0) gfx_clearviewport();
          break;
        default: gfx_rectangle(x, y, x + next(90), y + next(60)); break;
      }
    }
    // Cells still waiting from the last steps would otherwise be absent from the copy.
    gfx_sync();
    std::vector<uint8_t> pix(&surface.pix[0][0], &surface.pix[0][0] + sizeof surface.pix);
    // Viewport and deferring are shared state, so both are put back for whatever runs next.
    gfx_setviewport(0, 0, SCREEN_W - 1, SCREEN_H - 1, true);
    gfx_defer_cells(true);
    return pix;
  };
  const std::vector<uint8_t> deferred = draw(true), at_once = draw(false);
  EXPECT_TRUE(deferred == at_once);
}

TEST_F(SurfaceTest, SetAllPaletteAndEgaColours) {
  uint8_t codes[16];
  for (int i = 0; i < 16; ++i) codes[i] = uint8_t(63 - i);
  gfx_setallpalette(codes);
  EXPECT_EQ(63, surface.palette[0]);
  EXPECT_EQ(48, surface.palette[15]);

  // Bits 0 to 2 add 0xAA to blue, green and red, bits 3 to 5 add 0x55 in the same order. Code 0x14
  // has bits 2 and 4 set: red 0xAA, green 0x55.
  struct Case { uint8_t code, r, g, b; } cases[] = {
      {0x00, 0, 0, 0},          {0x01, 0, 0, 0xAA},       {0x14, 0xAA, 0x55, 0},
      {0x07, 0xAA, 0xAA, 0xAA}, {0x38, 0x55, 0x55, 0x55}, {0x3C, 0xFF, 0x55, 0x55},
      {0x3F, 0xFF, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    uint8_t rgb[3];
    ega_to_rgb(c.code, rgb);
    EXPECT_EQ(c.r, rgb[0]) << int(c.code);
    EXPECT_EQ(c.g, rgb[1]) << int(c.code);
    EXPECT_EQ(c.b, rgb[2]) << int(c.code);
  }
}

bool Blank(const uint8_t* g, int n) {
  for (int i = 0; i < n; ++i)
    if (g[i]) return false;
  return true;
}

TEST(FontTest, GlyphsByCodePointAndBlankWithoutOne) {
  // The type is spelled out because the list mixes char and int, from which no common element type
  // would be deduced.
  for (int c : std::initializer_list<int>{'A', 'z', '0', '~', '#', 0xE9 /* e acute */, 0xDF /* sharp s */}) {
    EXPECT_FALSE(Blank(kFont8x16[c], 16)) << c;
    EXPECT_FALSE(Blank(kFont8x8[c], 8)) << c;
  }
  for (int c : std::initializer_list<int>{0x00, 0x01, 0x0A, 0x1B, ' ', 0x7F, 0x80, 0x9F}) {
    EXPECT_TRUE(Blank(kFont8x16[c], 16)) << c;
    EXPECT_TRUE(Blank(kFont8x8[c], 8)) << c;
  }
  EXPECT_NE(0, std::memcmp(kFont8x16['O'], kFont8x16['0'], 16));
}

}  // namespace
