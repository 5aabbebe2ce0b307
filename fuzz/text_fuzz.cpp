// Font text loader on arbitrary file contents and fill addresses: only the
// external RAM area may change, and nothing below the fill address.
#include "console/hexfile.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  fuzz::Input in(data, size);
  int add = in.u16();  // any 16-bit fill address, also beyond the area
  if (!fuzz::PutFile("F.TXT", in.rest(), in.left())) fuzz::Fail("cannot write the input file");
  static Machine before;
  before = m;

  char command[80] = "LOAD TEXT F.TXT";
  LoadText(command, add);

  fuzz::Check(fuzz::SameExcept(before, m, {fuzz::AreaSpan(AREA_XRAM)}), "LoadText changed more than external RAM");
  for (int a = 0; a < add && a < AREA_SIZE; ++a)
    fuzz::Check(m.RAM[AREA_XRAM][a] == before.RAM[AREA_XRAM][a], "LoadText stored below the fill address");
  return 0;
}
