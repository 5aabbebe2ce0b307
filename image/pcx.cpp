// Reader of 16-colour, four-plane, run-length encoded PCX pictures into the
// put-image form of the surface, and the start-up picture.
#include "image/pcx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/surface.h"
#include "platform/textio.h"

namespace {

constexpr int kHeadSize = 128;

// Offsets in the file header.
enum {
  kSignature = 0,
  kVersion = 1,
  kEncoding = 2,
  kBitsPerPixel = 3,
  kXMin = 4,
  kYMin = 6,
  kXMax = 8,
  kYMax = 10,
  kPalette = 16,
  kPlanes = 65,
  kBytesPerLine = 66,
};

int16_t Word(const unsigned char* h, int off) { return int16_t(h[off] | (h[off + 1] << 8)); }

// A run may reach past the end of the plane line it starts in (some writers
// let runs cross from one plane line into the next). Its surplus is kept
// here and stored at the start of the following line of the same file.
// The file and its read position identify the line that follows, so a
// surplus is never applied to another file that happens to reuse the same
// FILE object.
struct PendingRun {
  FILE* file = nullptr;
  long offset = -1;
  int count = 0;
  char value = 0;
};
PendingRun pending;

}  // namespace

int PCXIMAGE::SetPcxImage(char* name) {
  PcxImage = nullptr;
  FILE* f = dos_fopen(name, "rb");
  if (!f) return -1;
  // A device or a pipe is no picture (and might never end); a directory
  // reads as a file without a header.
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    std::fclose(f);
    return -1;
  }

  unsigned char head[kHeadSize];
  size_t got = std::fread(head, 1, sizeof head, f);
  int width = Word(head, kXMax) - Word(head, kXMin) + 1;
  int height = Word(head, kYMax) - Word(head, kYMin) + 1;
  if (got < sizeof head || head[kSignature] != 0x0A || head[kEncoding] != 1 ||
      int16_t(width) < 0 || int16_t(height) < 0) {
    std::fclose(f);
    std_write("Not PCX file !\n");
    return -2;
  }
  width = int16_t(width);
  height = int16_t(height);

  // Besides the depth, refuse what has no pixels, what would not fit the
  // 16-bit size of the image buffer, and lines too short for the width.
  int bytes_per_line = Word(head, kBytesPerLine);
  long line_bytes = (long(width) + 7) / 8;
  long size = line_bytes * 4 * height + 4;
  if (head[kBitsPerPixel] != 1 || head[kPlanes] != 4 || width == 0 || height == 0 || size > 0xFFFF ||
      bytes_per_line < line_bytes) {
    std::fclose(f);
    std_write("Not EGA/VGA PCX file !\n");
    return -3;
  }

  char* buf = static_cast<char*>(std::malloc(size_t(bytes_per_line)));
  if (!buf) {
    std::fclose(f);
    std_write("Memory not enough !\n");
    return -4;
  }
  Width = width;
  Height = height;
  Size = int(size);
  char* image = static_cast<char*>(std::malloc(size_t(Size)));
  if (!image) {
    std::free(buf);
    std::fclose(f);
    std_write("Memory not enough !\n");
    return -4;
  }

  if (head[kVersion] != 3) Set_EGA_Palette(reinterpret_cast<char*>(head + kPalette));
  Get_PCX_EGA_File(f, image, buf, bytes_per_line, Width, Height);

  std::free(buf);
  std::fclose(f);
  PcxImage = image;
  return 0;
}

char* PCXIMAGE::GetPcxImage() { return PcxImage; }
char* PCXIMAGE::GetPcxName() { return PcxName; }
int PCXIMAGE::GetPcxHeight() { return Height; }
int PCXIMAGE::GetPcxWidth() { return Width; }

int PCXIMAGE::DeletePcxImage() {
  std::free(PcxImage);
  PcxImage = nullptr;
  return 0;
}

void Get_PCX_EGA_File(FILE* pcxfile, char* image, char* buf, int bytes_per_line, int width, int height) {
  pending = PendingRun{};
  const int L = (width + 7) / 8;
  for (int i = 0; i < height; ++i) {
    char* row = image + 4 + 4 * L * i;
    // The file's plane 0 (colour bit 0) comes first; the image keeps bit 3 first.
    for (int plane = 0; plane < 4; ++plane) {
      Decode_PCX_Line(pcxfile, buf, bytes_per_line);
      std::memcpy(row + (3 - plane) * L, buf, size_t(L));
    }
  }
  pending = PendingRun{};
  image[0] = char((width - 1) & 0xFF);
  image[1] = char(((width - 1) >> 8) & 0xFF);
  image[2] = char((height - 1) & 0xFF);
  image[3] = char(((height - 1) >> 8) & 0xFF);
}

// Decodes one plane line of exactly bytes_per_line bytes. A run's surplus
// beyond the line is carried into the next line read from the same file;
// where the file ends early, the rest of the line is 0.
void Decode_PCX_Line(FILE* pcxfile, char* image, int bytes_per_line) {
  if (bytes_per_line <= 0) return;
  int count = 0;
  if (pending.file == pcxfile && pending.count > 0 && std::ftell(pcxfile) == pending.offset) {
    int n = pending.count < bytes_per_line ? pending.count : bytes_per_line;
    std::memset(image, pending.value, size_t(n));
    count = n;
    pending.count -= n;
  }
  while (count < bytes_per_line) {
    int b = std::fgetc(pcxfile);
    if (b == EOF) break;
    if ((b & 0xC0) == 0xC0) {
      int n = b & 0x3F;
      int v = std::fgetc(pcxfile);
      if (v == EOF) break;
      int fit = bytes_per_line - count;
      int here = n < fit ? n : fit;
      std::memset(image + count, v, size_t(here));
      count += here;
      if (n > here) pending = PendingRun{pcxfile, std::ftell(pcxfile), n - here, char(v)};
    } else {
      image[count++] = char(b);
    }
  }
  if (count < bytes_per_line) std::memset(image + count, 0, size_t(bytes_per_line - count));
}

void Set_EGA_Palette(char* RGB) {
  char codes[16];
  RGB2EGA(codes, reinterpret_cast<unsigned char*>(RGB), 16);
  gfx_setallpalette(reinterpret_cast<const uint8_t*>(codes));
}

void RGB2EGA(char* EGA_Pal, unsigned char* RGB, int size) {
  for (int i = 0; i < size; ++i) {
    EGA_Pal[i] = 0;
    Set_Color_Bits(&EGA_Pal[i], RGB[3 * i], 0x20, 0x04);
    Set_Color_Bits(&EGA_Pal[i], RGB[3 * i + 1], 0x10, 0x02);
    Set_Color_Bits(&EGA_Pal[i], RGB[3 * i + 2], 0x08, 0x01);
  }
}

void Set_Color_Bits(char* color, unsigned char RGB, int low, int high) {
  if (RGB >= 0xC0) {
    *color = char(*color | low | high);
  } else if (RGB >= 0x80) {
    *color = char((*color & ~low) | high);
  } else if (RGB >= 0x40) {
    *color = char(*color | low);
  }
}

namespace {

// Where the start-up picture may be, in the order they are tried: the
// current directory, the data directory beside the executable, the data
// directory the program was installed to, and (for runs from the build tree)
// the source tree's assets.
std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  std::string p(buf);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

}  // namespace

void ShowStartupPicture() {
  std::string places[4];
  int count = 0;
  places[count++] = "tavek.cfg";
  std::string exe = ExecutableDir();
  if (!exe.empty()) places[count++] = exe + "/../share/sim51/tavek.cfg";
#ifdef SIM51_DATADIR
  places[count++] = std::string(SIM51_DATADIR) + "/tavek.cfg";
#endif
#ifdef SIM51_ASSETS_DIR
  places[count++] = std::string(SIM51_ASSETS_DIR) + "/tavek.cfg";
#endif

  PCXIMAGE scr{};
  for (int i = 0; i < count; ++i) {
    int r = scr.SetPcxImage(places[i].data());
    if (r == -1) continue;  // not there: try the next place
    if (r == 0) {
      gfx_putimage(165, 100, reinterpret_cast<const uint8_t*>(scr.GetPcxImage()));
      scr.DeletePcxImage();
    }
    return;
  }
}
