// Placeholder until this part lands.
#include "platform/surface.h"
#include "platform/fonts.h"

Surface surface;
const uint8_t kDefaultPalette[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
void gfx_reset() {}
void gfx_setcolor(int) {}
int gfx_getcolor() { return 0; }
void gfx_putpixel(int, int, int) {}
void gfx_line(int, int, int, int) {}
void gfx_rectangle(int, int, int, int) {}
void gfx_setfillstyle_solid(int) {}
void gfx_bar(int, int, int, int) {}
void gfx_outtextxy(int, int, const char*) {}
void gfx_setviewport(int, int, int, int, bool) {}
void gfx_clearviewport() {}
void gfx_putimage(int, int, const uint8_t*) {}
void gfx_setallpalette(const uint8_t*) {}
void gfx_blit_cell(int, int, unsigned char, int, int) {}
void ega_to_rgb(uint8_t, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0; }
