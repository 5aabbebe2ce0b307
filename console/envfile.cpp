// The environment file: the name of the HEX file in use, the wiring of the
// board devices and the three breakpoints.
//
// Layout on disk: a name line ("NULL" when no HEX file is in use) ended by
// CR LF, then 28 little-endian 16-bit words. The block is written as a DOS
// text stream: every 0x0A byte of it becomes the pair 0x0D 0x0A, and the
// reader turns each such pair back into 0x0A. Any other byte (a lone 0x0D,
// 0x1A) passes unchanged.
#include "console/envfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "board/place.h"
#include "console/hexfile.h"
#include "core/machine.h"
#include "platform/dos.h"
#include "platform/system.h"

namespace {

constexpr int kWords = 28;
constexpr int kBlockBytes = kWords * 2;
// Longest first word accepted as a HEX file name: what Filename holds.
constexpr size_t kMaxName = sizeof(FileState::Filename) - 1;
// An environment file is small; read no more than the longest one can be.
constexpr size_t kMaxFile = kMaxName + 2 + 2 * kBlockBytes;

// The position arrays in file order; `addr` counts the address words after
// the area word.
struct PosField {
  int* p;
  int n;
};

void PositionFields(PosField (&f)[10]) {
  f[0] = {m.Dot16Pos, 4};
  f[1] = {m.Dip0Pos, 2};
  f[2] = {m.Dip1Pos, 2};
  f[3] = {m.KeybPos, 2};
  f[4] = {m.Seg0Pos, 2};
  f[5] = {m.Seg1Pos, 2};
  f[6] = {m.Seg138Pos, 2};
  f[7] = {m.Dot5Pos, 3};
  f[8] = {m.LED0Pos, 2};
  f[9] = {m.LED1Pos, 2};
}

// The 28 words of the block, in file order, from the current state.
void GatherWords(int16_t (&w)[kWords]) {
  PosField f[10];
  PositionFields(f);
  int k = 0;
  for (auto& pf : f)
    for (int i = 0; i < pf.n; ++i) w[k++] = int16_t(pf.p[i]);
  w[k++] = int16_t(out.Dot16Flag);
  w[k++] = int16_t(out.Seg138Flag);
  w[k++] = int16_t(m.BreakPoint1);
  w[k++] = int16_t(m.BreakPoint2);
  w[k++] = int16_t(m.BreakPoint3);
}

bool ValidArea(int a) { return (a >= -5 && a <= -3) || (a >= 0 && a <= 2); }

void Report(const char* fmt, const char* name, const char* more = "") {
  // Messages carry the name as typed; keep them within a console line or two.
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, name, more);
  put_string(buf);
}

}  // namespace

bool SAVEINI(const char* filename) {
  std::string data;
  // An empty name would make the file unreadable: it is saved as no name.
  if (files.Fileflag == 1 && files.Filename[0] != 0) {
    data.append(files.Filename, strnlen(files.Filename, sizeof files.Filename));
  } else {
    data += "NULL";
  }
  data += "\r\n";

  int16_t w[kWords];
  GatherWords(w);
  for (int16_t v : w) {
    unsigned u = uint16_t(v);
    for (unsigned char b : {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)}) {
      if (b == 0x0A) data += '\r';
      data += char(b);
    }
  }

  if (!dos_store_whole(filename, data)) {
    Report("\nCan't write to %s in this directory", filename);
    return false;
  }
  return true;
}

bool LoadINI(const char* filename) {
  ReadRefusal why;
  FILE* f = dos_open_for_reading(filename, &why);
  if (!f) {
    if (why == ReadRefusal::kMissing)
      Report("\nNot Found %s ", filename);
    else
      Report("\nCan't load %s: it %s ", filename, read_refusal_text(why).c_str());
    return false;
  }
  std::string raw;
  {
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && raw.size() <= kMaxFile) raw.append(buf, n);
  }
  std::fclose(f);

  // The name line: the first word, then one line end (CR LF counts as one).
  size_t i = 0;
  while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r' && raw[i] != '\n') ++i;
  std::string name = raw.substr(0, i);
  if (i + 1 < raw.size() && raw[i] == '\r' && raw[i + 1] == '\n') {
    i += 2;
  } else if (i < raw.size()) {
    i += 1;
  }

  // The block, with each CR LF pair read back as LF.
  unsigned char block[kBlockBytes];
  int got = 0;
  while (got < kBlockBytes && i < raw.size()) {
    unsigned char b = static_cast<unsigned char>(raw[i++]);
    if (b == 0x0D && i < raw.size() && raw[i] == '\n') {
      b = 0x0A;
      ++i;
    }
    block[got++] = b;
  }

  if (name.empty() || name.size() > kMaxName || got < kBlockBytes) {
    Report("\nEnvironment file %s is cut short or damaged ", filename);
    return false;
  }

  int16_t w[kWords];
  for (int k = 0; k < kWords; ++k) w[k] = int16_t(block[2 * k] | (block[2 * k + 1] << 8));

  PosField f10[10];
  PositionFields(f10);
  {
    int k = 0;
    for (auto& pf : f10) {
      if (!ValidArea(w[k])) {
        Report("\nEnvironment file %s holds a bad device area ", filename);
        return false;
      }
      k += pf.n;
    }
  }

  // Apply. Areas and breakpoints are signed; addresses are 16-bit numbers
  // as the placement commands store them.
  {
    int k = 0;
    for (auto& pf : f10) {
      pf.p[0] = w[k++];
      for (int j = 1; j < pf.n; ++j) pf.p[j] = uint16_t(w[k++]);
    }
    k += 2;  // the paint flags: the board is painted afresh below
    m.BreakPoint1 = w[k++];
    m.BreakPoint2 = w[k++];
    m.BreakPoint3 = w[k++];
  }
  std::snprintf(files.Filename, sizeof files.Filename, "%s", name.c_str());

  ClearBoardArea();
  out.Seg138Flag = 0;
  out.Dot16Flag = 0;
  DrawOutput(1);
  DrawInput(1);

  if (name != "NULL") LoadHexFile(name.c_str());
  return true;
}
