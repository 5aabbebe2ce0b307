// The part of the picture that changed since a backend's last frame.
#include "platform/shown.h"

#include <algorithm>
#include <cstring>

PixelRect ShownPicture::Take(bool all) {
  PixelRect r{0, 0, SCREEN_W, SCREEN_H};
  if (!all && std::memcmp(palette_, surface.palette, sizeof palette_) == 0) {
    r = PixelRect{SCREEN_W, SCREEN_H, 0, 0};
    for (int y = 0; y < SCREEN_H; ++y) {
      const uint8_t* now = surface.pix[y];
      const uint8_t* was = pix_[y];
      if (std::memcmp(now, was, SCREEN_W) == 0) continue;
      if (y < r.y0) r.y0 = y;
      r.y1 = y + 1;
      int a = 0, b = SCREEN_W;
      while (now[a] == was[a]) ++a;
      while (now[b - 1] == was[b - 1]) --b;
      r.x0 = std::min(r.x0, a);
      r.x1 = std::max(r.x1, b);
    }
    if (r.empty()) return r;
  }
  std::memcpy(palette_, surface.palette, sizeof palette_);
  for (int y = r.y0; y < r.y1; ++y) std::memcpy(pix_[y] + r.x0, surface.pix[y] + r.x0, size_t(r.x1 - r.x0));
  return r;
}
