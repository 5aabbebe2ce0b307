// Screenshots: the surface as an 8-bit indexed PNG with its 16-entry palette.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/surface.h"

namespace {
void AppendToString(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void NoFlush(png_structp) {}
}  // namespace

// The picture is made in memory and stored whole: a screenshot that cannot
// be written (a full disk, a file size limit) leaves the file that was
// there as it was.
bool write_screenshot(const char* path, std::string* err) {
  gfx_sync();
  std::string data;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    *err = "out of memory writing a screenshot";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *err = std::string("cannot make the screenshot ") + path;
    return false;
  }
  png_set_write_fn(png, &data, AppendToString, NoFlush);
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
  if (!store_whole_file(path, data)) {
    *err = std::string("cannot write the screenshot ") + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
