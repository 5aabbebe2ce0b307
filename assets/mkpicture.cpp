// Draws sim51's start-up picture and writes it as a 16-colour, four-plane,
// run-length encoded PCX file (the program reads it as tavek.cfg).
//
//   mkpicture OUTPUT
//
// The picture is 336 x 140 pixels, so that put at (165, 100) it stays inside
// the rectangle (160, 90)-(500, 240) that start-up clears afterwards. Its
// palette is the standard EGA one, which stays in force after the picture is
// gone, so the board keeps its usual colours.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fonts.h"

namespace {

constexpr int W = 336;
constexpr int H = 140;
constexpr int kBytesPerLine = (W + 7) / 8;  // 42, even as PCX readers like

enum Colour : uint8_t {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
  DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

const uint8_t kEgaRgb[16][3] = {
    {0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},    {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},   {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

uint8_t pix[H][W];

void Bar(int x1, int y1, int x2, int y2, uint8_t c) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (x >= 0 && x < W && y >= 0 && y < H) pix[y][x] = c;
}

void Frame(int x1, int y1, int x2, int y2, uint8_t c) {
  Bar(x1, y1, x2, y1, c);
  Bar(x1, y2, x2, y2, c);
  Bar(x1, y1, x1, y2, c);
  Bar(x2, y1, x2, y2, c);
}

// Text in the 8x16 console font, each font pixel a scale x scale block.
void Text16(int x, int y, const char* s, int scale, uint8_t c) {
  for (; *s; ++s, x += 8 * scale) {
    const uint8_t* g = kFont8x16[static_cast<unsigned char>(*s)];
    for (int r = 0; r < 16; ++r)
      for (int b = 0; b < 8; ++b)
        if (g[r] & (0x80 >> b)) Bar(x + b * scale, y + r * scale, x + b * scale + scale - 1, y + r * scale + scale - 1, c);
  }
}

void Text8(int x, int y, const char* s, uint8_t c) {
  for (; *s; ++s, x += 8) {
    const uint8_t* g = kFont8x8[static_cast<unsigned char>(*s)];
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (g[r] & (0x80 >> b)) Bar(x + b, y + r, x + b, y + r, c);
  }
}

int Centre(int len_px) { return (W - len_px) / 2; }

// A small DIP chip: a dark body with a notch and a row of pins either side.
void Chip(int x, int y) {
  constexpr int bw = 22, bh = 44;
  for (int i = 0; i < 7; ++i) {
    int py = y + 4 + i * 6;
    Bar(x - 4, py, x - 1, py + 2, LIGHTGRAY);
    Bar(x + bw, py, x + bw + 3, py + 2, LIGHTGRAY);
  }
  Bar(x, y, x + bw - 1, y + bh - 1, DARKGRAY);
  Frame(x, y, x + bw - 1, y + bh - 1, BLACK);
  Bar(x + bw / 2 - 3, y, x + bw / 2 + 2, y + 2, BLACK);
  Bar(x + 4, y + 6, x + 6, y + 8, LIGHTGRAY);
}

void Draw() {
  Bar(0, 0, W - 1, H - 1, BLUE);
  Frame(0, 0, W - 1, H - 1, WHITE);
  Frame(1, 1, W - 2, H - 2, WHITE);
  Frame(4, 4, W - 5, H - 5, LIGHTCYAN);

  // Title with a shadow, between two chips.
  const char* title = "SIM51";
  int tx = Centre(5 * 24);
  Text16(tx + 3, 13, title, 3, BLACK);
  Text16(tx, 10, title, 3, YELLOW);
  Chip(tx - 50, 12);
  Chip(tx + 5 * 24 + 28, 12);

  const char* sub = "Intel 8051 Simulator and Debugger";
  Text16(Centre(int(std::strlen(sub)) * 8), 64, sub, 1, WHITE);

  Bar(40, 86, W - 41, 86, LIGHTCYAN);
  const char* board = "TAVEK Experiment Board";
  Text16(Centre(int(std::strlen(board)) * 8), 92, board, 1, LIGHTGREEN);
  // A row of LEDs under the board's name.
  for (int i = 0; i < 8; ++i) {
    int lx = Centre(8 * 12) + i * 12 + 2;
    Bar(lx, 112, lx + 7, 115, i % 3 == 0 ? LIGHTRED : RED);
  }

  const char* hint = "Press any key";
  Text8(Centre(int(std::strlen(hint)) * 8), 124, hint, LIGHTGRAY);
}

void Put16(std::vector<uint8_t>& v, size_t off, int x) {
  v[off] = uint8_t(x & 0xFF);
  v[off + 1] = uint8_t((x >> 8) & 0xFF);
}

// One plane line, run-length encoded; runs never cross into the next line.
void EncodeLine(const uint8_t* line, std::vector<uint8_t>& out) {
  int i = 0;
  while (i < kBytesPerLine) {
    int n = 1;
    while (i + n < kBytesPerLine && n < 63 && line[i + n] == line[i]) ++n;
    if (n > 1 || (line[i] & 0xC0) == 0xC0) out.push_back(uint8_t(0xC0 | n));
    out.push_back(line[i]);
    i += n;
  }
}

std::vector<uint8_t> Encode() {
  std::vector<uint8_t> f(128, 0);
  f[0] = 0x0A;  // signature
  f[1] = 5;     // version with a palette
  f[2] = 1;     // run-length encoded
  f[3] = 1;     // bits per pixel per plane
  Put16(f, 4, 0);
  Put16(f, 6, 0);
  Put16(f, 8, W - 1);
  Put16(f, 10, H - 1);
  Put16(f, 12, 75);
  Put16(f, 14, 75);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) f[16 + 3 * i + k] = kEgaRgb[i][k];
  f[65] = 4;  // planes
  Put16(f, 66, kBytesPerLine);
  Put16(f, 68, 1);  // colour palette

  uint8_t line[kBytesPerLine];
  for (int y = 0; y < H; ++y) {
    for (int plane = 0; plane < 4; ++plane) {
      std::memset(line, 0, sizeof line);
      for (int x = 0; x < W; ++x)
        if (pix[y][x] & (1 << plane)) line[x / 8] |= uint8_t(0x80 >> (x % 8));
      EncodeLine(line, f);
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  Draw();
  std::vector<uint8_t> data = Encode();
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
