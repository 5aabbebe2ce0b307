// The PCX reader: colour codes, line decoding, header checks, the put-image
// form it builds, and the start-up picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/pcx.h"
#include "platform/surface.h"
#include "require_tool.h"
#include "scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- A small PCX writer -------------------------------------------------------

const uint8_t kEgaRgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170}, {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255}, {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// The reference the decoded pictures are compared with: one byte a pixel, colours 0 to 15.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;  // colour index per pixel, row by row
  int at(int x, int y) const { return pix[size_t(y) * w + x]; }
};

// Uses all three terms so that neighbouring rows and columns differ: the pixel at (2, 1) is 14 + 3
// + 2 = 19, which gives colour 3. Swapped axes or shifted rows then show as wrong pixels.
Picture Pattern(int w, int h) {
  Picture p;
  p.w = w;
  p.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.pix.push_back(uint8_t((x * 7 + y * 3 + x * y) % 16));
  return p;
}

// The defaults make a header the reader accepts, so a test changes just the field it is about. rgb
// is a pointer and its table must outlive the Head.
struct Head {
  uint8_t version = 5, encoding = 1, bpp = 1, planes = 4;
  int xmin = 0, ymin = 0;
  int bpl = -1;  // -1: (w + 7) / 8 rounded up to even
  const uint8_t (*rgb)[3] = kEgaRgb;
};

// Low byte first; a negative value goes in as two's complement, so -3 becomes FD FF. The two bytes
// must already exist in b.
void Put16(Bytes& b, size_t off, int v) {
  b[off] = uint8_t(v & 0xFF);
  b[off + 1] = uint8_t((v >> 8) & 0xFF);
}

Bytes Header(int w, int h, const Head& hd) {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = hd.version;
  b[2] = hd.encoding;
  b[3] = hd.bpp;
  Put16(b, 4, hd.xmin);
  Put16(b, 6, hd.ymin);
  // The header holds the last column and row, not the size, so w = 0 with xmin = 0 stores -1.
  Put16(b, 8, hd.xmin + w - 1);
  Put16(b, 10, hd.ymin + h - 1);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) b[16 + 3 * i + k] = hd.rgb[i][k];
  b[65] = hd.planes;
  // A width of 9 needs 2 bytes and keeps 2; 33 needs 5 and gets 6; 1 needs 1 and gets 2.
  int bpl = hd.bpl >= 0 ? hd.bpl : ((w + 7) / 8 + 1) & ~1;
  Put16(b, 66, bpl);
  return b;
}

// Encodes plane line by plane line; bits beyond the width and bytes beyond
// the width's bytes are filled with `pad` to show they are not used.
Bytes Pcx(const Picture& p, const Head& hd = {}, uint8_t pad = 0) {
  Bytes f = Header(p.w, p.h, hd);
  // Read back from the header, so the default of -1 is already resolved to the real byte count.
  int bpl = f[66] | (f[67] << 8);
  for (int y = 0; y < p.h; ++y) {
    for (int plane = 0; plane < 4; ++plane) {
      // Starts out as padding; the loop then sets or clears each bit within the width and leaves
      // the others.
      Bytes line(size_t(bpl), pad);
      for (int x = 0; x < bpl * 8; ++x) {
        if (x < p.w) {
          uint8_t& byte = line[size_t(x / 8)];
          // Plane k carries colour bit k, and the leftmost pixel of a byte is its top bit.
          if (p.at(x, y) & (1 << plane)) byte |= uint8_t(0x80 >> (x % 8));
          else byte &= uint8_t(~(0x80 >> (x % 8)));
        }
      }
      // Runs end with the plane line and hold at most 63 bytes, as the count has six bits.
      for (int i = 0; i < bpl;) {
        int n = 1;
        while (i + n < bpl && n < 63 && line[size_t(i + n)] == line[size_t(i)]) ++n;
        // A byte with both top bits set would itself read as a run count, so it needs a count even
        // when it stands alone: C5 is written as C1 C5.
        if (n > 1 || (line[size_t(i)] & 0xC0) == 0xC0) f.push_back(uint8_t(0xC0 | n));
        f.push_back(line[size_t(i)]);
        i += n;
      }
    }
  }
  return f;
}

// Colour index of a pixel of a put-image buffer.
int ImagePixel(const char* img, int x, int y) {
  // Read as unsigned bytes, since a plain char may be negative and would spoil the sizes put
  // together below.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(img);
  // The buffer starts with width - 1 and height - 1, two bytes each, low byte first.
  int w = (b[0] | (b[1] << 8)) + 1;
  int L = (w + 7) / 8;
  // A row is four plane lines of L bytes. With a width of 9, L is 2 and row 1 starts at 4 + 8 =
  // 12.
  const uint8_t* row = b + 4 + 4 * L * y;
  int c = 0;
  for (int k = 0; k < 4; ++k)  // colour bit 3 first
    if (row[k * L + x / 8] & (0x80 >> (x % 8))) c |= 8 >> k;
  return c;
}

// --- Scratch directory ----------------------------------------------------------

class PcxFiles : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    gfx_reset();
  }
  static void Write(const std::string& name, const Bytes& b) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!b.empty()) {
      ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
    }
    std::fclose(f);
  }
  // Loads `name`, returns the code and what the reader printed.
  static int Load(PCXIMAGE& img, const std::string& name, std::string* printed = nullptr) {
    // SetPcxImage takes a char pointer, so it is given a copy it could write to.
    std::string n = name;
    ::testing::internal::CaptureStdout();
    int r = img.SetPcxImage(n.data());
    std::fflush(stdout);
    std::string got = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = got;
    return r;
  }
};

// --- Colour codes -----------------------------------------------------------

TEST(PcxPalette, ComponentLevelsGiveEgaCodes) {
  // Each component counts by its top two bits. For red, 64 to 127 gives 20, 128 to 191 gives 04
  // and 192 up gives both; green uses 10 and 02, blue 08 and 01. So 170, 85, 0 is 04 + 10 = 14
  // hex.
  struct Case {
    uint8_t r, g, b;
    uint8_t code;
  } cases[] = {
      {0, 0, 0, 0x00},       {63, 63, 63, 0x00},     {64, 0, 0, 0x20},     {127, 0, 0, 0x20},
      {128, 0, 0, 0x04},     {191, 0, 0, 0x04},      {192, 0, 0, 0x24},    {0, 64, 0, 0x10},
      {0, 128, 0, 0x02},     {0, 0, 64, 0x08},       {0, 0, 128, 0x01},    {85, 85, 85, 0x38},
      {170, 0, 0, 0x04},     {255, 255, 85, 0x3E},   {255, 255, 255, 0x3F}, {170, 85, 0, 0x14},
      {85, 85, 255, 0x39},
  };
  for (const Case& c : cases) {
    unsigned char rgb[3] = {c.r, c.g, c.b};
    char code = 0x55;  // RGB2EGA starts each code from 0
    RGB2EGA(&code, rgb, 1);
    EXPECT_EQ(uint8_t(code), c.code) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(PcxPalette, SetColorBitsChangesOnlyItsOwnBits) {
  // From 0x80 the low bit is cleared, below 0x40 the code is left alone.
  char c = char(0xFF);
  Set_Color_Bits(&c, 0x90, 0x20, 0x04);
  EXPECT_EQ(uint8_t(c), 0xDF);
  c = char(0xFF);
  // The bits stay set although the level is 0, which is why a code has to start from 0 before its
  // components are added.
  Set_Color_Bits(&c, 0x10, 0x20, 0x04);
  EXPECT_EQ(uint8_t(c), 0xFF);
}

TEST(PcxPalette, StandardEgaColoursGiveTheDefaultPalette) {
  char codes[16];
  RGB2EGA(codes, const_cast<unsigned char*>(&kEgaRgb[0][0]), 16);
  // The shared table stands for the standard colours in many tests below, so a picture using it
  // leaves the default palette looking unchanged.
  EXPECT_EQ(std::memcmp(codes, kDefaultPalette, 16), 0);
}

// --- Line decoding ------------------------------------------------------------

Bytes DecodeLines(const Bytes& in, std::vector<int> bpls, long* consumed = nullptr) {
  Bytes data = in;
  FILE* f = fmemopen(data.empty() ? nullptr : data.data(), data.size(), "rb");
  // fmemopen may refuse a buffer of size 0; an empty temporary file then serves for the case
  // without data.
  if (!f) f = std::tmpfile();
  Bytes out;
  // The lines are read from one stream in turn, so what a run has left over must reach the next
  // call.
  for (int bpl : bpls) {
    // Exactly bpl bytes on the heap: a write past the line shows up at once.
    std::unique_ptr<char[]> line(new char[size_t(bpl)]);
    Decode_PCX_Line(f, line.get(), bpl);
    out.insert(out.end(), line.get(), line.get() + bpl);
  }
  // The file position shows that the decoder took no byte beyond those it needed.
  if (consumed) *consumed = std::ftell(f);
  std::fclose(f);
  return out;
}

TEST(PcxDecode, Runs) {
  // A byte from C0 up is a count in its low six bits, followed by the value to repeat; lower bytes
  // stand for themselves. The case with 63 copies uses 6 and leaves 57, and the case after it must
  // still read 11 11 00 00, so a surplus may not pass into another file.
  struct Case {
    const char* what;
    Bytes in;
    std::vector<int> bpls;
    Bytes out;
    long consumed;
  } cases[] = {
      {"literal bytes", {0x12, 0x34, 0xBF}, {3}, {0x12, 0x34, 0xBF}, 3},
      {"run of three", {0xC3, 0xFF}, {3}, {0xFF, 0xFF, 0xFF}, 2},
      {"empty run consumes its value", {0xC0, 0x55, 0x07}, {1}, {0x07}, 3},
      {"byte with top bits set as a run of one", {0xC1, 0xC5, 0x01}, {2}, {0xC5, 0x01}, 3},
      {"stops at the line's end", {0xC2, 0x11, 0x22, 0x33}, {3}, {0x11, 0x11, 0x22}, 3},
      {"run surplus carries into the next line", {0xC5, 0xAA, 0x01}, {3, 3}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x01}, 3},
      {"long surplus fills several lines", {0xFF, 0x77}, {2, 2, 2}, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77}, 2},
      {"end of file fills with 0", {0xC2, 0x11}, {4}, {0x11, 0x11, 0x00, 0x00}, 2},
      {"run cut by the end of file", {0x05, 0xC3}, {2}, {0x05, 0x00}, 2},
      {"nothing left at all", {}, {2}, {0x00, 0x00}, 0},
  };
  for (const Case& c : cases) {
    long consumed = -1;
    EXPECT_EQ(DecodeLines(c.in, c.bpls, &consumed), c.out) << c.what;
    EXPECT_EQ(consumed, c.consumed) << c.what;
  }
}

// --- Loading files --------------------------------------------------------------

TEST_F(PcxFiles, RefusedFilesGiveTheirCodeAndMessage) {
  Picture p = Pattern(9, 5);
  // Spoils one thing in a fresh copy of a good 9 x 5 picture, so the code returned belongs to that
  // change alone.
  auto with = [&](auto change) {
    Bytes b = Pcx(p);
    change(b);
    return b;
  };
  // Headers of 9 x 5 pictures written by ImageMagick (its PCX writer makes
  // 8-bit pictures: one plane with a palette, or three planes).
  auto hex = [](const char* s) {
    Bytes b;
    for (; s[0] && s[1]; s += 2) b.push_back(uint8_t(std::stoi(std::string(s, 2), nullptr, 16)));
    // Filled up with zeros to the 128 bytes of a PCX header.
    b.resize(128, 0);
    return b;
  };
  Bytes im_palette = hex("0a050108000000000800040000000000ff00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001090001");
  Bytes im_rgb = hex("0a05010800000000080004000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000003090001");
  for (int i = 0; i < 45; ++i) im_palette.push_back(0xC9), im_palette.push_back(0x00);

  const char* kNotPcx = "Not PCX file !\n";
  const char* kNotEga = "Not EGA/VGA PCX file !\n";
  // -2 is for files that are no PCX at all, -3 for PCX pictures of a kind or size not supported. A
  // last column of -3 gives a width of -2 and code -2, while -1 gives a width of 0 and code -3.
  // The 3048 x 43 picture needs 381 * 4 * 43 + 4 = 65536 bytes, one more than 16 bits hold.
  struct Case {
    const char* what;
    Bytes file;
    int code;
    const char* message;
  } cases[] = {
      {"header cut short", with([](Bytes& b) { b.resize(100); }), -2, kNotPcx},
      {"empty file", {}, -2, kNotPcx},
      {"wrong signature", with([](Bytes& b) { b[0] = 0x0B; }), -2, kNotPcx},
      {"not run-length encoded", with([](Bytes& b) { b[2] = 0; }), -2, kNotPcx},
      {"negative width", with([](Bytes& b) { Put16(b, 8, -3); }), -2, kNotPcx},
      {"negative height", with([](Bytes& b) { Put16(b, 10, -3); }), -2, kNotPcx},
      {"ImageMagick 8-bit palette picture", im_palette, -3, kNotEga},
      {"ImageMagick 8-bit three-plane picture", im_rgb, -3, kNotEga},
      {"one plane", with([](Bytes& b) { b[65] = 1; }), -3, kNotEga},
      {"two bits per pixel", with([](Bytes& b) { b[3] = 2; }), -3, kNotEga},
      {"zero width", with([](Bytes& b) { Put16(b, 8, -1); }), -3, kNotEga},
      {"zero height", with([](Bytes& b) { Put16(b, 10, -1); }), -3, kNotEga},
      {"too large for a 16-bit size", Header(640, 480, {}), -3, kNotEga},
      {"just too large for a 16-bit size", Header(3048, 43, {}), -3, kNotEga},
      {"plane lines shorter than the width", with([](Bytes& b) { Put16(b, 66, 1); }), -3, kNotEga},
  };
  for (const Case& c : cases) {
    Write("bad.pcx", c.file);
    PCXIMAGE img{};
    std::string printed;
    EXPECT_EQ(Load(img, "bad.pcx", &printed), c.code) << c.what;
    EXPECT_EQ(printed, c.message) << c.what;
    // A refused file must leave no buffer behind, so there is nothing to delete here.
    EXPECT_EQ(img.GetPcxImage(), nullptr) << c.what;
  }

  PCXIMAGE img{};
  std::string printed;
  // A file that cannot be found gives its own code and prints nothing.
  EXPECT_EQ(Load(img, "missing.pcx", &printed), -1);
  EXPECT_EQ(printed, "");
}

TEST_F(PcxFiles, LargestPictureThatFitsIsRead) {
  // 4095 * 4 * 4 + 4 = 65524 bytes: about the largest size that fits 16 bits.
  Picture p;
  p.w = 8 * 4095;
  p.h = 4;
  p.pix.assign(size_t(p.w) * p.h, 5);
  Write("big.pcx", Pcx(p));
  PCXIMAGE img{};
  ASSERT_EQ(Load(img, "big.pcx"), 0);
  EXPECT_EQ(img.Size, 65524);
  // The last row starts at offset 49144, beyond the reach of a signed 16-bit offset.
  EXPECT_EQ(ImagePixel(img.GetPcxImage(), p.w - 1, p.h - 1), 5);
  img.DeletePcxImage();
}

TEST_F(PcxFiles, PicturesDecodeToThePutImageForm) {
  // In the 9 x 3 case the file has 6 bytes per plane line where 2 are needed, so 4 must be read
  // and dropped. The padding values are not used as pixels.
  struct Case {
    int w, h;
    int bpl;  // -1: the writer's even width
    uint8_t pad;
  } cases[] = {{9, 5, -1, 0xFF}, {9, 3, 6, 0xAB}, {16, 2, -1, 0}, {1, 1, -1, 0xFF}, {33, 7, -1, 0x5A}};
  for (const Case& c : cases) {
    Picture p = Pattern(c.w, c.h);
    Head hd;
    hd.bpl = c.bpl;
    // With a width of 9 the columns run from 100 to 108, and the rows start below zero.
    hd.xmin = 100;
    hd.ymin = -20;  // only the differences count
    Write("pic.pcx", Pcx(p, hd, c.pad));
    PCXIMAGE img{};
    ASSERT_EQ(Load(img, "pic.pcx"), 0) << c.w << "x" << c.h;
    EXPECT_EQ(img.GetPcxWidth(), c.w);
    EXPECT_EQ(img.GetPcxHeight(), c.h);
    int L = (c.w + 7) / 8;
    // For 9 x 5 this is 2 * 4 * 5 + 4 = 44: the file's own bytes per line do not enter.
    EXPECT_EQ(img.Size, L * 4 * c.h + 4);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(img.GetPcxImage());
    EXPECT_EQ(b[0] | (b[1] << 8), c.w - 1);
    EXPECT_EQ(b[2] | (b[3] << 8), c.h - 1);
    // Counted rather than checked pixel by pixel, so a bad decode gives one failure per picture.
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) wrong += ImagePixel(img.GetPcxImage(), x, y) != p.at(x, y);
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    EXPECT_EQ(img.DeletePcxImage(), 0);
    EXPECT_EQ(img.GetPcxImage(), nullptr);
  }
}

TEST_F(PcxFiles, NinePixelsWideKeepsTwoBytesPerPlaneLine) {
  // Pixel 8 of a row is the top bit of the second byte; the padding bits
  // after it come through as the file has them.
  Picture p;
  p.w = 9;
  p.h = 1;
  p.pix = {0, 0, 0, 0, 0, 0, 0, 0, 15};
  Head hd;
  // Two bytes more per plane line than the buffer keeps.
  hd.bpl = 4;
  Write("nine.pcx", Pcx(p, hd, 0x00));
  PCXIMAGE img{};
  ASSERT_EQ(Load(img, "nine.pcx"), 0);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(img.GetPcxImage());
  EXPECT_EQ(img.Size, 2 * 4 * 1 + 4);
  // Colour 15 has all four bits set, so each plane line is 00 80.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(b[4 + 2 * k], 0x00);
    EXPECT_EQ(b[4 + 2 * k + 1], 0x80);
  }
  img.DeletePcxImage();
}

TEST_F(PcxFiles, PlanesAreStoredColourBitThreeFirst) {
  // One pixel per colour bit: the file's plane k carries colour bit k.
  Picture p;
  p.w = 4;
  p.h = 1;
  // Pixel 0 sits at 0x80 of a byte and pixel 3 at 0x10, so each plane byte below has a single bit
  // that names its plane.
  p.pix = {1, 2, 4, 8};
  Write("bits.pcx", Pcx(p));
  PCXIMAGE img{};
  ASSERT_EQ(Load(img, "bits.pcx"), 0);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(img.GetPcxImage());
  EXPECT_EQ(b[4], 0x10);  // bit 3: pixel 3
  EXPECT_EQ(b[5], 0x20);  // bit 2: pixel 2
  EXPECT_EQ(b[6], 0x40);  // bit 1: pixel 1
  EXPECT_EQ(b[7], 0x80);  // bit 0: pixel 0
  img.DeletePcxImage();
}

TEST_F(PcxFiles, TruncatedPictureShowsWhatWasRead) {
  Picture p = Pattern(16, 4);
  Bytes f = Pcx(p);
  // A row takes at least 8 encoded bytes, 2 for each plane line, so the last row gets no data. The
  // load still succeeds and that row reads as colour 0.
  f.resize(128 + 8);  // the first row's planes at most
  Write("cut.pcx", f);
  PCXIMAGE img{};
  ASSERT_EQ(Load(img, "cut.pcx"), 0);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(ImagePixel(img.GetPcxImage(), x, 3), 0);
  img.DeletePcxImage();
}

TEST_F(PcxFiles, HeaderPaletteIsLoadedUnlessVersionThree) {
  uint8_t rgb[16][3];
  for (int i = 0; i < 16; ++i) {
    // Spreads the colours over the four levels and away from the standard ones: entry 5 is 175,
    // 80, 200, which gives 04 + 10 + 09 = 1D hex.
    rgb[i][0] = uint8_t(255 - 16 * i);
    rgb[i][1] = uint8_t(16 * i);
    rgb[i][2] = uint8_t(i % 2 ? 200 : 70);
  }
  char expect[16];
  RGB2EGA(expect, &rgb[0][0], 16);

  Head hd;
  hd.rgb = rgb;
  for (uint8_t version : {0, 2, 3, 5}) {
    hd.version = version;
    Write("pal.pcx", Pcx(Pattern(8, 2), hd));
    // Put back for each version, or the palette of the round before would decide the result.
    std::memcpy(surface.palette, kDefaultPalette, 16);
    PCXIMAGE img{};
    ASSERT_EQ(Load(img, "pal.pcx"), 0);
    img.DeletePcxImage();
    if (version == 3)
      EXPECT_EQ(std::memcmp(surface.palette, kDefaultPalette, 16), 0) << int(version);
    else
      EXPECT_EQ(std::memcmp(surface.palette, expect, 16), 0) << int(version);
  }
}

TEST_F(PcxFiles, RefusedPictureLeavesThePaletteAlone) {
  Write("zero.pcx", Header(0, 5, {}));
  std::memcpy(surface.palette, kDefaultPalette, 16);
  // The header carries the standard colours, so loading its palette would be invisible without
  // this odd entry.
  surface.palette[3] = 0x21;
  PCXIMAGE img{};
  EXPECT_EQ(Load(img, "zero.pcx"), -3);
  EXPECT_EQ(surface.palette[3], 0x21);
}

// --- ImageMagick reads what we write -------------------------------------------

// The picture's pixels as ImageMagick decodes them, 3 bytes a pixel.
Bytes ConvertToRgb(const std::string& path) {
  // The PCX: prefix names the format, since the shipped picture's file does not end in .pcx. The
  // path stands in single quotes and must not contain one itself.
  std::string cmd = "convert 'PCX:" + path + "' -depth 8 rgb:- 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  Bytes out;
  // An empty result fails the size check in ExpectSameAsImageMagick.
  if (!p) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

void ExpectSameAsImageMagick(const std::string& path, const uint8_t (*rgb)[3]) {
  Bytes im = ConvertToRgb(path);
  PCXIMAGE img{};
  std::string n = path;
  ASSERT_EQ(img.SetPcxImage(n.data()), 0);
  int w = img.GetPcxWidth(), h = img.GetPcxHeight();
  // Stops here on a wrong size, because the loop below indexes im by width and height.
  ASSERT_EQ(im.size(), size_t(w) * h * 3) << path;
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int c = ImagePixel(img.GetPcxImage(), x, y);
      const uint8_t* px = &im[(size_t(y) * w + x) * 3];
      // Compares colours, not indexes: our index is looked up in the table the file was written
      // with.
      wrong += px[0] != rgb[c][0] || px[1] != rgb[c][1] || px[2] != rgb[c][2];
    }
  EXPECT_EQ(wrong, 0) << path;
  img.DeletePcxImage();
}

TEST_F(PcxFiles, ImageMagickReadsTheSamePixels) {
  REQUIRE_TOOL("convert");  // ImageMagick
  // 37 pixels leave three spare bits in the fifth byte and one spare byte, all set to 1, so both
  // readers must ignore them.
  Write("own.pcx", Pcx(Pattern(37, 11), {}, 0xFF));
  ExpectSameAsImageMagick("own.pcx", kEgaRgb);
  ExpectSameAsImageMagick(SIM51_SOURCE_DIR "/assets/tavek.cfg", kEgaRgb);
}

// --- The start-up picture ----------------------------------------------------------

TEST_F(PcxFiles, ShippedPictureFitsTheClearedRectangle) {
  PCXIMAGE img{};
  ASSERT_EQ(Load(img, SIM51_SOURCE_DIR "/assets/tavek.cfg"), 0);
  // Drawn from (165, 100), the picture may be at most 336 wide and 141 high to stay inside the
  // rectangle.
  EXPECT_LE(165 + img.GetPcxWidth() - 1, 500);
  EXPECT_LE(100 + img.GetPcxHeight() - 1, 240);
  // Its palette is the standard one, so the board keeps its colours.
  EXPECT_EQ(std::memcmp(surface.palette, kDefaultPalette, 16), 0);
  img.DeletePcxImage();
}

TEST_F(PcxFiles, StartupPictureFromTheCurrentDirectoryFirst) {
  Picture p = Pattern(20, 6);
  uint8_t rgb[16][3];
  // Greys from 0 to 255 in steps of 17, so the palette check at the end can tell this picture from
  // the shipped one.
  for (int i = 0; i < 16; ++i) rgb[i][0] = rgb[i][1] = rgb[i][2] = uint8_t(i * 17);
  Head hd;
  hd.rgb = rgb;
  Write("TAVEK.CFG", Pcx(p, hd));  // found whatever the case on disk
  // A background colour to recognise: pixels still at 9 were not drawn on.
  std::memset(surface.pix, 9, sizeof surface.pix);
  ShowStartupPicture();
  int wrong = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) wrong += surface.pix[100 + y][165 + x] != p.at(x, y);
  EXPECT_EQ(wrong, 0);
  // The pixels just above and just right of the picture must be untouched.
  EXPECT_EQ(surface.pix[99][165], 9);
  EXPECT_EQ(surface.pix[100][165 + p.w], 9);
  char expect[16];
  RGB2EGA(expect, &rgb[0][0], 16);
  EXPECT_EQ(std::memcmp(surface.palette, expect, 16), 0);
}

TEST_F(PcxFiles, BadStartupPictureShowsNothing) {
  Write("tavek.cfg", Header(0, 0, {}));
  std::memset(surface.pix, 9, sizeof surface.pix);
  ::testing::internal::CaptureStdout();
  ShowStartupPicture();
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Not EGA/VGA PCX file !\n");
  // The installed picture would put 15 here, so a refused picture in the current directory is not
  // replaced by that one, and nothing is cleared either.
  EXPECT_EQ(surface.pix[100][165], 9);
  EXPECT_EQ(surface.pix[150][300], 9);
}

TEST_F(PcxFiles, StartupPictureFallsBackToTheInstalledOne) {
  // No tavek.cfg here: the project's own picture is found (from the build
  // tree, the source tree's copy) and put at (165, 100).
  std::memset(surface.pix, 9, sizeof surface.pix);
  ShowStartupPicture();
  EXPECT_EQ(surface.pix[100][165], 15);  // the white frame's corner
  EXPECT_EQ(surface.pix[99][165], 9);
}

}  // namespace
