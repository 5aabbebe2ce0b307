// Intel HEX loader on arbitrary file contents: nothing but ROM (and the
// pre-decoding flag, which a load turns off) may change and the name is
// kept. Then the writer and the loader must agree: ROM written with W and
// loaded back into a cleared ROM gives the same bytes, with no complaint.
// (The range written is the one that holds what was loaded; ROM starts all
// zero, so the rest is zero on both sides.)
#include <cstdio>
#include <cstring>
#include <string>

#include "console/hex_io.h"
#include "console/hexfile.h"
#include "fuzz_util.h"

namespace {

std::string said;
const char* answers[2];
int asked;
void Put(const char* s) { said += s; }
void Get(char* s) { std::strcpy(s, asked < 2 ? answers[asked++] : ""); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  if (!fuzz::PutFile("F.HEX", data, size)) fuzz::Fail("cannot write the input file");
  m.CompileFlag = 1;  // as after COMPILE (with an empty list)
  static Machine before, loaded;
  before = m;

  char command[80] = "L F.HEX";
  LoadHex(command);

  fuzz::Check(fuzz::SameExcept(before, m, {fuzz::AreaSpan(AREA_ROM), FUZZ_FIELD(CompileFlag)}),
              "LoadHex changed more than ROM");
  fuzz::Check(m.CompileFlag == 0, "LoadHex left the pre-decoded list in force");
  fuzz::Check(files.Fileflag == 1, "LoadHex opened the file but Fileflag is not 1");
  fuzz::Check(std::strcmp(files.Filename, "F.HEX") == 0, "LoadHex did not keep the file name");

  loaded = m;
  const CmdIO saved = cmdio;
  cmdio = {Put, Get};
  said.clear();
  // The range that holds what was loaded (ROM was all zero before): the
  // rest stays zero on both sides.
  int lo = 0, hi = AREA_SIZE;
  while (lo < hi && m.RAM[AREA_ROM][lo] == 0) ++lo;
  while (hi > lo && m.RAM[AREA_ROM][hi - 1] == 0) --hi;
  char begin[8], end[8];
  std::snprintf(begin, sizeof begin, "%X", lo);
  std::snprintf(end, sizeof end, "%X", hi);
  answers[0] = begin;
  answers[1] = end;
  asked = 0;
  char write[80] = "W G.HEX";
  WriteHex(write);
  fuzz::Check(said.find("Save Complete") != std::string::npos, "writing ROM as HEX failed");
  std::memset(m.RAM[AREA_ROM], 0, AREA_SIZE);
  said.clear();
  char reload[80] = "L G.HEX";
  LoadHex(reload);
  cmdio = saved;
  fuzz::Check(said == "\nLoad Complete", "the written HEX file did not load back without complaint");
  fuzz::Check(std::memcmp(m.RAM[AREA_ROM], loaded.RAM[AREA_ROM], AREA_SIZE) == 0,
              "ROM written and loaded back differs");
  return 0;
}
