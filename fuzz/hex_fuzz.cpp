// Intel HEX loader on arbitrary file contents: nothing but ROM (and the
// pre-decoding flag, which a load turns off) may change, the name is kept,
// and the sanitizers watch every read and store.
#include <cstring>

#include "console/hexfile.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  if (!fuzz::PutFile("F.HEX", data, size)) fuzz::Fail("cannot write the input file");
  m.CompileFlag = 1;  // as after COMPILE (with an empty list)
  static Machine before;
  before = m;

  char command[80] = "L F.HEX";
  LoadHex(command);

  fuzz::Check(fuzz::SameExcept(before, m, {fuzz::AreaSpan(AREA_ROM), FUZZ_FIELD(CompileFlag)}),
              "LoadHex changed more than ROM");
  fuzz::Check(m.CompileFlag == 0, "LoadHex left the pre-decoded list in force");
  fuzz::Check(files.Fileflag == 1, "LoadHex opened the file but Fileflag is not 1");
  fuzz::Check(std::strcmp(files.Filename, "F.HEX") == 0, "LoadHex did not keep the file name");
  return 0;
}
