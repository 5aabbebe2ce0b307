// Screenshots: the surface as an 8-bit indexed PNG with its 16-entry palette.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/surface.h"

bool write_screenshot(const char* path, std::string* err) {
  gfx_sync();
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    *err = std::string("cannot write the screenshot ") + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *err = "out of memory writing a screenshot";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *err = std::string("cannot write the screenshot ") + path;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, SCREEN_W, SCREEN_H, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[16];
  for (int i = 0; i < 16; ++i) {
    uint8_t rgb[3];
    ega_to_rgb(surface.palette[i] & 0x3F, rgb);
    pal[i].red = rgb[0];
    pal[i].green = rgb[1];
    pal[i].blue = rgb[2];
  }
  png_set_PLTE(png, info, pal, 16);
  png_write_info(png, info);
  uint8_t row[SCREEN_W];
  for (int y = 0; y < SCREEN_H; ++y) {
    for (int x = 0; x < SCREEN_W; ++x) row[x] = surface.pix[y][x] & 15;
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) {
    *err = std::string("cannot write the screenshot ") + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
