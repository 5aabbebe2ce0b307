// The 640x480, 16-colour drawing surface (classic BGI model). Colours are
// palette indices; only the low four bits of a colour value count.
#pragma once

#include <cstdint>

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;

struct Surface {
  uint8_t pix[SCREEN_H][SCREEN_W];  // colour index 0..15 per pixel
  uint8_t palette[16];              // 6-bit EGA colour codes
  int color;                        // current drawing colour
  int fillcolor;                    // solid fill colour
  int vx1, vy1, vx2, vy2;           // viewport (absolute, inclusive)
  bool clip;
  uint32_t generation;              // bumped on every change, for presenting
};

extern Surface surface;

// Graphics start (default palette, whole-screen viewport, cleared screen).
void gfx_reset();

void gfx_setcolor(int c);
int gfx_getcolor();
void gfx_putpixel(int x, int y, int c);     // viewport-relative, clipped
void gfx_line(int x1, int y1, int x2, int y2);  // both end points drawn
void gfx_rectangle(int x1, int y1, int x2, int y2);
void gfx_setfillstyle_solid(int c);
void gfx_bar(int x1, int y1, int x2, int y2);   // filled, corners included
// Text at a pixel position in the 8x8 font, painting only set pixels.
void gfx_outtextxy(int x, int y, const char* s);
void gfx_setviewport(int x1, int y1, int x2, int y2, bool clip);
void gfx_clearviewport();  // to colour 0
// Put an image of the 4-plane form: width-1, height-1 (16-bit LE), then per
// row four plane lines of (w+7)/8 bytes, colour bit 3 first.
void gfx_putimage(int x, int y, const uint8_t* img);
// Load all 16 palette entries from 6-bit EGA codes.
void gfx_setallpalette(const uint8_t codes[16]);
// 8x16 glyph cell blit: replaces all 128 pixels of the cell at column col,
// row row (pixels 8col..8col+7, 16row..16row+15): set bits fg, clear bits bg.
// The pixels are written when they are next looked at (gfx_sync) or drawn
// over, which gives the same pixels as writing them at once.
void gfx_blit_cell(int col, int row, unsigned char ch, int fg, int bg);
// The cells of n characters from column col of a row, as n cell blits.
void gfx_blit_cells(int col, int row, const unsigned char* s, int n, int fg, int bg);

// Brings surface.pix up to date before it is read (a present, a screenshot,
// a test's look at the pixels): first the hook (the board draws what its
// devices' model holds), then the pending cells.
void gfx_sync();
// The drawing that gfx_sync runs first; one hook, null for none.
void gfx_set_sync_hook(void (*hook)());
// Tests: false blits every cell at once (the reference for the deferral).
void gfx_defer_cells(bool on);

// The standard EGA palette (0,1,2,3,4,5,0x14,7,0x38..0x3F).
extern const uint8_t kDefaultPalette[16];
// RGB (0..255 each) of a 6-bit EGA code.
void ega_to_rgb(uint8_t code, uint8_t rgb[3]);
