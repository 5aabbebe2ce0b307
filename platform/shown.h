// What a backend's display shows of the surface, kept so that a frame
// draws and sends only the rectangle around the pixels that changed.
#pragma once

#include <cstdint>

#include "platform/surface.h"

// Pixels x0..x1-1 of rows y0..y1-1 of the picture; empty when y0 >= y1.
struct PixelRect {
  int x0, y0, x1, y1;
  bool empty() const { return y0 >= y1; }
};

class ShownPicture {
 public:
  // The rectangle around the pixels of the surface that differ from what
  // the display shows (the whole picture with `all` or another palette;
  // empty when none differs), and from now on taken as shown. The caller
  // has brought the surface up to date (gfx_sync).
  PixelRect Take(bool all);

 private:
  uint8_t pix_[SCREEN_H][SCREEN_W] = {};
  uint8_t palette_[16] = {};
};
