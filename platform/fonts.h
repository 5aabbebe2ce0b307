// The two bitmap fonts, generated at build time from Debian's console fonts.
#pragma once

#include <cstdint>

extern const uint8_t kFont8x16[256][16];  // one byte per pixel row, MSB leftmost
extern const uint8_t kFont8x8[256][8];
