// Font converter, run at build time: reads two gzip-compressed PC Screen Font
// files (PSF1 or PSF2, 8 pixels wide) and writes a C++ source file with the
// glyph tables kFont8x16 and kFont8x8, indexed by character code 0..255.
//
// The code of a character is its Unicode code point: 0x20..0x7E (ASCII) and
// 0xA0..0xFF (Latin-1). Each code takes the glyph that the font's Unicode
// table maps that code point to; codes that the font has no glyph for (and
// the control codes) stay blank. A font without a Unicode table is taken in
// its stored order.
//
//   psf2c FONT8x16.psf.gz FONT8x8.psf.gz OUTPUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Font {
  unsigned count = 0;     // number of glyphs
  unsigned height = 0;    // pixel rows per glyph
  unsigned width = 0;     // pixels per row
  unsigned rowbytes = 0;  // bytes per pixel row
  std::vector<uint8_t> glyphs;               // count * height * rowbytes
  std::vector<std::vector<uint32_t>> uni;    // code points per glyph
  bool has_table = false;
};

bool ReadAll(const char* path, std::vector<uint8_t>& data) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  uint8_t buf[8192];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Decodes one UTF-8 sequence at p (at most end); returns bytes used, 0 on error.
size_t Utf8(const uint8_t* p, const uint8_t* end, uint32_t& cp) {
  unsigned n;
  if (p[0] < 0x80) { cp = p[0]; return 1; }
  if ((p[0] & 0xE0) == 0xC0) { cp = p[0] & 0x1F; n = 2; }
  else if ((p[0] & 0xF0) == 0xE0) { cp = p[0] & 0x0F; n = 3; }
  else if ((p[0] & 0xF8) == 0xF0) { cp = p[0] & 0x07; n = 4; }
  else return 0;
  if (size_t(end - p) < n) return 0;
  for (unsigned i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  return n;
}

bool Parse(const std::vector<uint8_t>& d, Font& f, std::string& err) {
  size_t table = 0;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    unsigned mode = d[2];
    f.count = (mode & 0x01) ? 512 : 256;
    f.height = d[3];
    f.width = 8;
    f.rowbytes = 1;
    f.has_table = (mode & 0x06) != 0;
    size_t size = size_t(f.count) * f.height;
    if (d.size() < 4 + size) { err = "file too short"; return false; }
    f.glyphs.assign(d.begin() + 4, d.begin() + 4 + size);
    table = 4 + size;
    f.uni.assign(f.count, {});
    if (f.has_table) {
      // Per glyph: 16-bit little-endian code points up to 0xFFFF; 0xFFFE
      // starts sequences of combined characters, which are skipped.
      size_t p = table;
      for (unsigned g = 0; g < f.count && p + 1 < d.size(); ++g) {
        bool seq = false;
        while (p + 1 < d.size()) {
          unsigned v = d[p] | d[p + 1] << 8;
          p += 2;
          if (v == 0xFFFF) break;
          if (v == 0xFFFE) { seq = true; continue; }
          if (!seq) f.uni[g].push_back(v);
        }
      }
    }
    return true;
  }
  if (d.size() >= 32 && Le32(&d[0]) == 0x864AB572u) {  // PSF2
    uint32_t hsize = Le32(&d[8]), flags = Le32(&d[12]);
    f.count = Le32(&d[16]);
    uint32_t charsize = Le32(&d[20]);
    f.height = Le32(&d[24]);
    f.width = Le32(&d[28]);
    f.rowbytes = (f.width + 7) / 8;
    if (f.count == 0 || f.count > 65536 || f.height == 0 || f.height > 64 ||
        charsize != f.rowbytes * f.height) {
      err = "unsupported PSF2 geometry";
      return false;
    }
    size_t size = size_t(f.count) * charsize;
    if (hsize > d.size() || d.size() - hsize < size) { err = "file too short"; return false; }
    f.glyphs.assign(d.begin() + hsize, d.begin() + hsize + size);
    f.has_table = (flags & 1) != 0;
    f.uni.assign(f.count, {});
    if (f.has_table) {
      // Per glyph: UTF-8 code points up to 0xFF; 0xFE starts sequences.
      const uint8_t* p = d.data() + hsize + size;
      const uint8_t* end = d.data() + d.size();
      for (unsigned g = 0; g < f.count && p < end; ++g) {
        bool seq = false;
        while (p < end) {
          if (*p == 0xFF) { ++p; break; }
          if (*p == 0xFE) { seq = true; ++p; continue; }
          uint32_t cp;
          size_t n = Utf8(p, end, cp);
          if (n == 0) { ++p; continue; }
          p += n;
          if (!seq) f.uni[g].push_back(cp);
        }
      }
    }
    return true;
  }
  err = "not a PSF1 or PSF2 font";
  return false;
}

// Builds the 256 glyphs by character code, `height` rows each (leftmost 8
// pixels of each row, most significant bit leftmost).
bool Build(const char* path, unsigned height, std::vector<uint8_t>& out) {
  std::vector<uint8_t> data;
  if (!ReadAll(path, data)) {
    std::fprintf(stderr, "psf2c: cannot read %s\n", path);
    return false;
  }
  Font f;
  std::string err;
  if (!Parse(data, f, err)) {
    std::fprintf(stderr, "psf2c: %s: %s\n", path, err.c_str());
    return false;
  }
  if (f.height != height) {
    std::fprintf(stderr, "psf2c: %s: glyphs are %u rows high, expected %u\n", path, f.height, height);
    return false;
  }
  out.assign(256 * height, 0);
  int glyph_of[256];
  for (int& g : glyph_of) g = -1;
  if (f.has_table) {
    for (unsigned g = 0; g < f.count; ++g)
      for (uint32_t cp : f.uni[g])
        if (cp < 256 && glyph_of[cp] < 0) glyph_of[cp] = int(g);
  } else {
    for (unsigned c = 0; c < 256 && c < f.count; ++c) glyph_of[c] = int(c);
  }
  for (unsigned c = 0; c < 256; ++c) {
    bool printable = (c >= 0x20 && c <= 0x7E) || c >= 0xA0;
    if (!printable || glyph_of[c] < 0) continue;
    const uint8_t* src = &f.glyphs[size_t(glyph_of[c]) * height * f.rowbytes];
    for (unsigned r = 0; r < height; ++r) out[c * height + r] = src[r * f.rowbytes];
  }
  return true;
}

void Emit(FILE* o, const char* name, unsigned height, const std::vector<uint8_t>& g) {
  std::fprintf(o, "const uint8_t %s[256][%u] = {\n", name, height);
  for (unsigned c = 0; c < 256; ++c) {
    std::fprintf(o, "  {");
    for (unsigned r = 0; r < height; ++r)
      std::fprintf(o, "0x%02X%s", g[c * height + r], r + 1 < height ? "," : "");
    std::fprintf(o, "},  // 0x%02X\n", c);
  }
  std::fprintf(o, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: psf2c FONT8x16.psf.gz FONT8x8.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  std::vector<uint8_t> f16, f8;
  if (!Build(argv[1], 16, f16) || !Build(argv[2], 8, f8)) return 1;
  std::string tmp = std::string(argv[3]) + ".tmp";
  FILE* o = std::fopen(tmp.c_str(), "w");
  if (!o) {
    std::fprintf(stderr, "psf2c: cannot write %s\n", tmp.c_str());
    return 1;
  }
  std::fprintf(o, "// Generated by psf2c from %s and %s. Do not edit.\n", argv[1], argv[2]);
  std::fprintf(o, "#include \"platform/fonts.h\"\n\n");
  Emit(o, "kFont8x16", 16, f16);
  Emit(o, "kFont8x8", 8, f8);
  if (std::fclose(o) != 0 || std::rename(tmp.c_str(), argv[3]) != 0) {
    std::fprintf(stderr, "psf2c: cannot write %s\n", argv[3]);
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
