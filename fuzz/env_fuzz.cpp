// Environment loader on arbitrary file contents. A refused file changes
// nothing; an accepted one changes only the device positions, the
// breakpoints and what the HEX reload brings, and saving and loading it
// again gives back the same positions and breakpoints.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "console/envfile.h"
#include "fuzz_util.h"

namespace {

// The fields an environment file sets, as one comparable block.
struct Setup {
  int pos[23];
  int bp[3];
};

Setup Current() {
  Setup s;
  int* p = s.pos;
  p = std::copy(std::begin(m.Dot16Pos), std::end(m.Dot16Pos), p);
  for (const int* arr : {m.Dip0Pos, m.Dip1Pos, m.KeybPos, m.Seg0Pos, m.Seg1Pos, m.Seg138Pos})
    p = std::copy(arr, arr + 2, p);
  p = std::copy(std::begin(m.Dot5Pos), std::end(m.Dot5Pos), p);
  for (const int* arr : {m.LED0Pos, m.LED1Pos}) p = std::copy(arr, arr + 2, p);
  s.bp[0] = m.BreakPoint1;
  s.bp[1] = m.BreakPoint2;
  s.bp[2] = m.BreakPoint3;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  if (!fuzz::PutFile("F.INI", data, size)) fuzz::Fail("cannot write the input file");
  static Machine before;
  before = m;

  if (!LoadINI("F.INI")) {
    fuzz::Check(fuzz::SameExcept(before, m, {}), "a refused environment file changed the machine");
    return 0;
  }
  fuzz::Check(fuzz::SameExcept(before, m,
                               {fuzz::AreaSpan(AREA_ROM), FUZZ_FIELD(CompileFlag), FUZZ_FIELD(BreakPoint1),
                                FUZZ_FIELD(BreakPoint2), FUZZ_FIELD(BreakPoint3),
                                fuzz::Span{offsetof(Machine, Dot16Pos), offsetof(Machine, SerialPos)}}),
              "LoadINI changed more than positions, breakpoints and ROM");

  Setup loaded = Current();
  fuzz::Check(SAVEINI("G.INI"), "saving a loaded environment failed");
  ResetMachine();
  fuzz::Check(LoadINI("G.INI"), "a saved environment could not be loaded again");
  Setup again = Current();
  fuzz::Check(std::memcmp(&loaded, &again, sizeof loaded) == 0, "save and load changed the positions or breakpoints");
  return 0;
}
