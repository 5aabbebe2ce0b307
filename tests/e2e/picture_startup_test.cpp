// The start-up picture through the real program: where it is found, where it
// is put, its palette, and what is shown when it cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

// A plain reader of 4-plane PCX files, independent of the program's: the
// colour index of each pixel and the header palette as EGA codes.
struct Pcx {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;
  uint8_t codes[16] = {};
};

bool ReadPcx(const std::string& data, Pcx& p) {
  if (data.size() < 128) return false;
  auto u8 = [&](size_t i) { return uint8_t(data[i]); };
  auto w16 = [&](size_t i) { return int(int16_t(u8(i) | (u8(i + 1) << 8))); };
  p.w = w16(8) - w16(4) + 1;
  p.h = w16(10) - w16(6) + 1;
  int bpl = w16(66);
  for (int i = 0; i < 16; ++i) {
    uint8_t c = 0;
    const uint8_t bits[3][2] = {{0x20, 0x04}, {0x10, 0x02}, {0x08, 0x01}};
    for (int k = 0; k < 3; ++k) {
      uint8_t v = u8(16 + 3 * i + k);
      if (v >= 0x80) c |= bits[k][1];
      if ((v >= 0x40 && v < 0x80) || v >= 0xC0) c |= bits[k][0];
    }
    p.codes[i] = c;
  }
  std::vector<uint8_t> lines;
  for (size_t i = 128; i < data.size();) {
    uint8_t b = u8(i++);
    if ((b & 0xC0) == 0xC0 && i < data.size()) lines.insert(lines.end(), b & 0x3F, u8(i++));
    else lines.push_back(b);
  }
  if (lines.size() < size_t(bpl) * 4 * p.h) return false;
  p.pix.assign(size_t(p.w) * p.h, 0);
  for (int y = 0; y < p.h; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int x = 0; x < p.w; ++x)
        if (lines[(size_t(y) * 4 + plane) * bpl + x / 8] & (0x80 >> (x % 8)))
          p.pix[size_t(y) * p.w + x] |= uint8_t(1 << plane);
  return true;
}

// RGB of a 6-bit EGA code: two-thirds and one-third bits per component.
void EgaRgb(uint8_t code, uint8_t rgb[3]) {
  rgb[0] = uint8_t((code & 0x04 ? 170 : 0) + (code & 0x20 ? 85 : 0));
  rgb[1] = uint8_t((code & 0x02 ? 170 : 0) + (code & 0x10 ? 85 : 0));
  rgb[2] = uint8_t((code & 0x01 ? 170 : 0) + (code & 0x08 ? 85 : 0));
}

void ExpectPalette(const Shot& s, const uint8_t codes[16]) {
  ASSERT_GE(s.rgb.size(), 48u);
  for (int i = 0; i < 16; ++i) {
    uint8_t rgb[3];
    EgaRgb(codes[i], rgb);
    EXPECT_EQ(s.rgb[3 * i], rgb[0]) << "entry " << i;
    EXPECT_EQ(s.rgb[3 * i + 1], rgb[1]) << "entry " << i;
    EXPECT_EQ(s.rgb[3 * i + 2], rgb[2]) << "entry " << i;
  }
}

int Differences(const Shot& s, const Pcx& p, int x0, int y0) {
  int n = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) n += s.at(x0 + x, y0 + y) != p.pix[size_t(y) * p.w + x];
  return n;
}

int NonZero(const Shot& s, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += s.at(x, y) != 0;
  return n;
}

// The screen while start-up waits for its key, and at the end.
const char* kShotAtKey = "{SHOT key.png}\nN\n";

TEST(PictureE2E, ProjectPictureIsShownThenCleared) {
  Pcx pic;
  ASSERT_TRUE(ReadPcx(ReadFile(SIM51_SOURCE_DIR "/assets/tavek.cfg"), pic));
  SimRun r = RunSim(kShotAtKey);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Shot key, end;
  ASSERT_TRUE(LoadShot(r.dir + "/key.png", key));
  ASSERT_TRUE(LoadShot(r.dir + "/screen.png", end));
  EXPECT_EQ(Differences(key, pic, 165, 100), 0);
  ExpectPalette(key, pic.codes);
  // After the key the rectangle (160, 90)-(500, 240) is blank again.
  EXPECT_GT(NonZero(key, 160, 90, 500, 240), 0);
  EXPECT_EQ(NonZero(end, 160, 90, 500, 240), 0);
}

// A picture of our own: sixteen stripes, one per colour, and a palette
// unlike the standard one.
std::string StripesPcx(int w, int h, uint8_t version) {
  std::string f(128, '\0');
  auto put16 = [&](size_t i, int v) {
    f[i] = char(v & 0xFF);
    f[i + 1] = char((v >> 8) & 0xFF);
  };
  f[0] = 0x0A;
  f[1] = char(version);
  f[2] = 1;
  f[3] = 1;
  put16(8, w - 1);
  put16(10, h - 1);
  for (int i = 0; i < 16; ++i) {
    f[16 + 3 * i] = char(255 - 17 * i);
    f[17 + 3 * i] = char((i * 50) % 256);
    f[18 + 3 * i] = char(i < 8 ? 200 : 100);
  }
  f[65] = 4;
  int bpl = ((w + 7) / 8 + 1) & ~1;
  put16(66, bpl);
  for (int y = 0; y < h; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int i = 0; i < bpl; ++i) {
        uint8_t b = 0;
        for (int bit = 0; bit < 8; ++bit) {
          int x = i * 8 + bit;
          int colour = (x * 16) / w;
          if (x < w && (colour & (1 << plane))) b |= uint8_t(0x80 >> bit);
        }
        f += char(0xC1);  // every byte as a run of one
        f += char(b);
      }
  return f;
}

TEST(PictureE2E, PictureInTheCurrentDirectoryAndItsPaletteStay) {
  std::string dir = ScratchDir("picture_own");
  std::string file = StripesPcx(160, 40, 5);
  WriteFile(dir + "/TAVEK.CFG", file);  // found whatever the case
  Pcx pic;
  ASSERT_TRUE(ReadPcx(file, pic));
  SimRun r = RunSim(kShotAtKey, {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Shot key, end;
  ASSERT_TRUE(LoadShot(dir + "/key.png", key));
  ASSERT_TRUE(LoadShot(dir + "/screen.png", end));
  EXPECT_EQ(Differences(key, pic, 165, 100), 0);
  EXPECT_EQ(NonZero(key, 165 + 160, 100, 500, 240), 0);  // nothing of ours beside it
  ExpectPalette(key, pic.codes);
  ExpectPalette(end, pic.codes);  // still in force at the prompt
}

TEST(PictureE2E, VersionThreePictureKeepsTheStandardPalette) {
  std::string dir = ScratchDir("picture_v3");
  WriteFile(dir + "/tavek.cfg", StripesPcx(32, 8, 3));
  SimRun r = RunSim(kShotAtKey, {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Shot key;
  ASSERT_TRUE(LoadShot(dir + "/key.png", key));
  const uint8_t standard[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  ExpectPalette(key, standard);
  EXPECT_EQ(key.at(165 + 31, 100 + 7), 15);
}

TEST(PictureE2E, UnreadablePictureShowsNothing) {
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"8-bit picture", std::string("\x0A\x05\x01\x08", 4) + std::string(124, '\0'), "Not EGA/VGA PCX file !"},
      {"zero width", [] {
         std::string f = StripesPcx(16, 4, 5);
         f[8] = char(0xFF);
         f[9] = char(0xFF);  // x_max = x_min - 1
         return f;
       }(), "Not EGA/VGA PCX file !"},
      {"not a PCX file", "hello, world", "Not PCX file !"},
  };
  for (const Case& c : cases) {
    std::string dir = ScratchDir("picture_bad");
    WriteFile(dir + "/tavek.cfg", c.file);
    SimRun r = RunSim(kShotAtKey, {}, dir);
    ASSERT_EQ(r.exit_code, 0) << c.what << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("Do you want to load TAVEK enviorment? N"), std::string::npos) << c.what;
    Shot key;
    ASSERT_TRUE(LoadShot(dir + "/key.png", key));
    EXPECT_EQ(NonZero(key, 160, 90, 500, 240), 0) << c.what;
  }
}

}  // namespace
