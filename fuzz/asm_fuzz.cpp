// The line assembler's pieces on arbitrary lines, as the A command runs them:
// CutSpace, upper-casing, ChangeCommand, the row search and the encoder at
// an arbitrary address. Each line lives in a heap block of exactly the size
// of the command buffer, so a write past it shows; the encoder may store
// only the row's bytes at its address, inside ROM.
#include <cctype>
#include <cstddef>
#include <cstring>
#include <memory>

#include "console/assembler.h"
#include "core/table.h"
#include "fuzz_util.h"

namespace {
constexpr size_t kLine = 80;  // the command buffer
constexpr size_t kTyped = 70; // what the line editor lets through
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  fuzz::Input in(data, size);
  unsigned sa = in.u16();
  static Machine before;

  // One line per '\n' of the rest of the input.
  const char* p = reinterpret_cast<const char*>(in.rest());
  const char* end = p + in.left();
  for (int lines = 0; p < end && lines < 64; ++lines) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    size_t n = size_t((nl ? nl : end) - p);
    std::unique_ptr<char[]> line(new char[kLine]);
    size_t k = 0;
    for (size_t i = 0; i < n && k < kTyped; ++i)
      if (p[i] != 0) line[k++] = p[i];  // the editor never hands over a NUL
    line[k] = 0;
    p += n + (nl ? 1 : 0);

    before = m;
    CutSpace(line.get());
    char* s = line.get();
    while (*s == ' ') ++s;
    for (char* c = s; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    if (!*s) continue;

    std::unique_ptr<char[]> stripped(new char[kLine]);
    CutCommand(s, stripped.get());

    if (ChangeCommand(s) != 0) {
      fuzz::Check(fuzz::SameExcept(before, m, {}), "a refused line changed the machine");
      continue;
    }
    int row = FindAsmRow(s);
    fuzz::Check(row >= -1 && row < NUM_COMMANDS, "row search returned no row index");
    if (row < 0) {
      fuzz::Check(fuzz::SameExcept(before, m, {}), "a line without a row changed the machine");
      continue;
    }
    AssemblyCommand(s, sa, row);
    int len = Command[row].byte;
    const size_t rom = offsetof(Machine, RAM) + size_t(AREA_ROM) * AREA_STORAGE;
    const size_t lo = sa < unsigned(AREA_SIZE) ? sa : AREA_SIZE;
    const size_t hi = sa + unsigned(len) < unsigned(AREA_SIZE) ? sa + unsigned(len) : AREA_SIZE;
    fuzz::Check(fuzz::SameBytes(&before, &m, rom, rom + lo) && fuzz::SameBytes(&before, &m, rom + hi, rom + AREA_SIZE),
                "the encoder stored outside its bytes");
    fuzz::Check(fuzz::SameExcept(before, m, {fuzz::AreaSpan(AREA_ROM)}), "the encoder changed more than ROM");
    sa = (sa + unsigned(len)) & 0xFFFF;
  }
  return 0;
}
