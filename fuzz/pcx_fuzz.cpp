// PCX reader on arbitrary file contents: only the documented results, a
// buffer that matches its head and its size, and a picture that can be put
// on the screen and released.
#include "fuzz_util.h"
#include "image/pcx.h"
#include "platform/surface.h"

#include <cstring>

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
  gfx_putimage(165, 100, img);
  fuzz::Check(pic.DeletePcxImage() == 0, "DeletePcxImage did not return 0");
  return 0;
}
