#include "fuzz_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "console/disasm.h"
#include "console/hexfile.h"
#include "console/regmem.h"
#include "core/decoder.h"
#include "core/hooks.h"
#include "debug/debuginfo.h"
#include "link/link.h"
#include "platform/keyboard.h"
#include "platform/surface.h"

namespace fuzz {
namespace {

std::string scratch;

void RemoveTree(const std::string& path, bool self) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      std::string p = path + "/" + e->d_name;
      struct stat st;
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        chmod(p.c_str(), 0700);
        RemoveTree(p, true);
      } else {
        unlink(p.c_str());
      }
    }
    closedir(d);
  }
  if (self) rmdir(path.c_str());
}

int PeekKey() { return peekch(); }

}  // namespace

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* verbose = std::getenv("SIM51_FUZZ_VERBOSE");
  if (!verbose || std::strcmp(verbose, "1") != 0) {
    std::fflush(stdout);
    int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      close(fd);
    }
  }

  BuildOpcodeTable();
  BelowConsoleHook = DrawBoardBelow;
  DrawOutputHook = OutputAfterInstruction;
  WaitingKeyHook = PeekKey;
  KeysTakenHook = key_serial;
}

void Reset() {
  ResetMachine();
  ResetConsole();
  ResetOutput();
  ResetInput();
  std::memset(&files, 0, sizeof files);
  dis.asa = 0;
  rm.dsa = 0;
  lnk.Data37A = 0;
  ResetDebugInfo();
  gfx_reset();
  if (!scratch.empty()) RemoveTree(scratch, false);
}

Scope::Scope() : home_(open(".", O_RDONLY | O_DIRECTORY)) {
  Init();
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/sim51-fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) Fail("cannot make a scratch directory");
  scratch = tmpl;
  if (chdir(scratch.c_str()) != 0) Fail("cannot enter the scratch directory");
  Reset();
}

Scope::~Scope() {
  if (home_ >= 0) {
    if (fchdir(home_) != 0) Fail("cannot go back to the starting directory");
    close(home_);
  }
  RemoveTree(scratch, true);
  scratch.clear();
}

const std::string& Scratch() { return scratch; }

bool PutFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

bool SameBytes(const void* a, const void* b, size_t from, size_t to) {
  return std::memcmp(static_cast<const char*>(a) + from, static_cast<const char*>(b) + from, to - from) == 0;
}

bool SameExcept(const Machine& a, const Machine& b, std::initializer_list<Span> skip) {
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  // Compare the gaps between the spans, in address order.
  std::vector<Span> spans(skip.begin(), skip.end());
  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.from < y.from; });
  size_t at = 0;
  spans.push_back({sizeof(Machine), sizeof(Machine)});
  for (const Span& s : spans) {
    if (s.from > at && std::memcmp(pa + at, pb + at, s.from - at) != 0) {
      size_t i = at;
      while (pa[i] == pb[i]) ++i;
      std::fprintf(stderr, "machine byte at offset %zu changed (%02X -> %02X)\n", i, pa[i], pb[i]);
      return false;
    }
    at = std::max(at, s.to);
  }
  return true;
}

}  // namespace fuzz
