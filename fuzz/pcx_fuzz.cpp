// PCX reader on arbitrary file contents: only the documented results, a
// buffer that matches its head and its size, pixels that match a plain
// decoding wherever the file is plain, and a picture that can be put on the
// screen and released.
#include "fuzz_util.h"
#include "image/pcx.h"
#include "platform/surface.h"

#include <cstring>
#include <vector>

namespace {

// Decodes the picture data the plain way, line by line, for a file in which
// no run reaches past the end of its plane line and the data does not end
// early (where the two readings of such files could differ, nothing is
// compared). Returns false for files that are not plain in this sense.
bool PlainDecode(const uint8_t* data, size_t size, int bpl, int lines, std::vector<std::vector<uint8_t>>& out) {
  size_t pos = 128;
  out.assign(size_t(lines), std::vector<uint8_t>(size_t(bpl), 0));
  for (auto& line : out) {
    int count = 0;
    while (count < bpl) {
      if (pos >= size) return false;
      uint8_t b = data[pos++];
      if ((b & 0xC0) == 0xC0) {
        int n = b & 0x3F;
        if (pos >= size || count + n > bpl) return false;
        std::memset(line.data() + count, data[pos++], size_t(n));
        count += n;
      } else {
        line[size_t(count++)] = b;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  if (!fuzz::PutFile("P.PCX", data, size)) fuzz::Fail("cannot write the input file");
  static Machine before;
  before = m;

  PCXIMAGE pic;
  std::memset(&pic, 0, sizeof pic);
  char name[] = "P.PCX";
  int r = pic.SetPcxImage(name);
  fuzz::Check(r == 0 || r == -2 || r == -3 || r == -4, "SetPcxImage returned an unknown code");
  fuzz::Check(fuzz::SameExcept(before, m, {}), "the PCX reader changed the machine");
  if (r != 0) return 0;

  const auto* img = reinterpret_cast<const unsigned char*>(pic.GetPcxImage());
  fuzz::Check(img != nullptr, "no buffer after a successful load");
  int w = pic.GetPcxWidth(), h = pic.GetPcxHeight();
  fuzz::Check(w > 0 && h > 0, "a picture of no pixels was accepted");
  int l = (w + 7) / 8;
  fuzz::Check(pic.Size == l * 4 * h + 4, "Size does not match the picture");
  fuzz::Check((img[0] | img[1] << 8) == w - 1 && (img[2] | img[3] << 8) == h - 1, "buffer head does not match");
  // Touch every byte of the buffer, so a short allocation shows.
  unsigned sum = 0;
  for (int i = 0; i < pic.Size; ++i) sum += img[i];
  (void)sum;
  // Plane lines in the buffer: colour bit 3 first, the padding dropped.
  const int bpl = int16_t(data[66] | data[67] << 8);
  std::vector<std::vector<uint8_t>> plain;
  // Every 63 bytes of a plain picture take at least one byte of data: a
  // larger picture is not plain (and not worth decoding twice).
  if (size_t(bpl) * 4 * size_t(h) <= 63 * size && PlainDecode(data, size, bpl, 4 * h, plain)) {
    for (int row = 0; row < h; ++row)
      for (int plane = 0; plane < 4; ++plane)
        fuzz::Check(std::memcmp(img + 4 + 4 * l * row + (3 - plane) * l, plain[size_t(4 * row + plane)].data(),
                                size_t(l)) == 0,
                    "a plane line differs from the plain decoding");
  }
  gfx_putimage(165, 100, img);
  fuzz::Check(pic.DeletePcxImage() == 0, "DeletePcxImage did not return 0");
  return 0;
}
