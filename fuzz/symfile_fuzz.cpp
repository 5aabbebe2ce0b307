// Symbol files on arbitrary contents: the NoICE file, the linker map and
// the debug file with the C source lines it names, read as --symbols reads
// them or found beside the HEX file that an environment file loads. Then
// every look-up is made of what was read, and the C model of a debug file
// (also read as a listing) shows, expands, sets and looks up each of its
// variables and walks the stack from each function.
//
// The input: a byte (bits 0-1: the file is P.NOI, P.MAP, P.CDB or P.SYM, a
// name that leaves the kind to the text; bit 2: read beside P.HEX through
// the environment file F.INI instead of by name), the symbol file, and
// after its first NUL byte the text of chaser.c, the source that the seeds'
// .cdb lines name. '/' is dropped, so that every name a file gives stays in
// the scratch directory.
#include <strings.h>

#include <cstring>
#include <string>

#include "console/envfile.h"
#include "debug/cprogram.h"
#include "debug/cmdnames.h"
#include "debug/debuginfo.h"
#include "fuzz_util.h"

namespace {

// MOV A,#12, SJMP $: a program for the environment to load.
const char kHex[] = ":0400000074128FFE59\r\n:00000001FF\r\n";

// An environment file that loads P.HEX: the name line, then the default
// positions and three cleared breakpoints as 16-bit words.
std::string Environment() {
  const int words[28] = {0, 0xB0, 0x90, 0xA0, 0, 0x90, 0, 0xB0, 0, 0x90, 0, 0x90, 0, 0xB0,
                         0, 0x90, 0, 0xB0, 0x90, 0, 0x90, 0, 0xB0, 0, 0, -1,   -1,   -1};
  std::string s = "P.HEX\r\n";
  for (int w : words) {
    s += char(w & 0xFF);
    s += char((w >> 8) & 0xFF);
  }
  return s;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// What every look-up must give at one address.
void LookAt(unsigned a) {
  const SymbolTable& t = dbg.symbols;
  for (const Symbol* s : t.LabelsAt(a)) fuzz::Check(s->addr == a, "a label is listed at another address");
  if (const Symbol* s = t.CodeAt(a)) fuzz::Check(s->addr == a, "CodeAt gave a label of another address");
  if (const Symbol* s = t.DataAt(a)) fuzz::Check(s->addr == a, "DataAt gave a variable of another address");
  std::string name;
  unsigned start = 0, last = 0;
  if (t.FunctionAt(a, &name, &start)) fuzz::Check(start <= a, "FunctionAt gave a function that starts above");
  if (t.FunctionRange(a, &start, &last)) fuzz::Check(start <= a && a <= last, "FunctionRange holds no address");
  for (const CLine* l : dbg.lines.At(a)) {
    fuzz::Check(l->addr == a, "a C line is listed at another address");
    (void)dbg.lines.FileName(l->file);
    (void)dbg.lines.Text(*l);
  }
  (void)dbg.lines.Starts(a);
}

// The C model: every variable shown, its first children shown, set from a
// number, looked up by name; lines and the stack at each function.
void LookAtProgram(const std::string& text) {
  CProgram& p = dbg.program;
  (void)p.ReadListing("P.RST", text);
  MemoryAccess& mem = MachineMemory();
  for (const CFunction& fn : p.Functions()) {
    CSourceLine l;
    if (p.LineAt(fn.start, &l)) {
      fuzz::Check(!l.file.empty(), "a C line without a file");
      for (unsigned a : p.LineAddresses(l.file, l.line)) (void)p.IsLineStart(a);
    }
    (void)p.AsmLineAt(fn.start, &l);
    for (const CFrame& f : p.CallStack(fn.start, 0x60, mem, &dbg.symbols))
      fuzz::Check(f.ret_slot < 0x100, "a return address outside internal RAM");
  }
  const CFrame frame = p.FrameAt(0, mem);
  size_t n = 0;
  for (const CVariable& v : p.Variables()) {
    if (++n > 64) break;
    const CObject o = p.Locate(v, frame, mem);
    (void)p.Value(o, mem);
    for (const CObject& c : p.Children(o, mem, 0, 4)) {
      (void)p.Value(c, mem);
      for (const CObject& cc : p.Children(c, mem, 0, 2)) (void)p.Value(cc, mem);
    }
    std::string err;
    if (!p.SetValue(o, "1", mem, &err)) fuzz::Check(!err.empty(), "a refused assignment gave no reason");
    CObject e;
    if (!p.Evaluate(v.name + "[1].x", frame, mem, &e, &err)) fuzz::Check(!err.empty(), "a refused name gave no reason");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  fuzz::Input in(data, size);
  const uint8_t how = in.u8();
  std::string rest;
  for (const uint8_t* p = in.rest(); p < data + size; ++p)
    if (*p != '/') rest += char(*p);
  const size_t nul = rest.find('\0');
  const std::string symbols = rest.substr(0, nul);
  static const char* const kNames[4] = {"P.NOI", "P.MAP", "P.CDB", "P.SYM"};
  const char* name = kNames[how & 3];
  if (!fuzz::PutFile(name, reinterpret_cast<const uint8_t*>(symbols.data()), symbols.size()))
    fuzz::Fail("cannot write the symbol file");
  if (nul != std::string::npos) {
    const std::string source = rest.substr(nul + 1);
    if (!fuzz::PutFile("chaser.c", reinterpret_cast<const uint8_t*>(source.data()), source.size()))
      fuzz::Fail("cannot write the source file");
  }

  if (how & 4) {
    const std::string env = Environment();
    if (!fuzz::PutFile("P.HEX", reinterpret_cast<const uint8_t*>(kHex), sizeof kHex - 1) ||
        !fuzz::PutFile("F.INI", reinterpret_cast<const uint8_t*>(env.data()), env.size()))
      fuzz::Fail("cannot write the program or the environment");
    fuzz::Check(LoadINI("F.INI"), "the environment was refused");
    fuzz::Check(m.RAM[AREA_ROM][0] == 0x74 && m.RAM[AREA_ROM][1] == 0x12, "the program was not loaded");
    (void)SymbolSummary();
  } else {
    std::string err;
    const bool ok = LoadSymbolFile(name, &err);
    fuzz::Check(ok || !err.empty(), "a refused symbol file gave no reason");
    fuzz::Check(ok || (how & 3) == 3, "a file named as its kind was refused");
    if (ok) (void)SymbolSummary();
  }

  const SymbolTable& t = dbg.symbols;
  for (const Symbol& s : t.All()) {
    const Symbol* f = t.Find(s.name);
    fuzz::Check(f != nullptr, "a symbol read is not found by its name");
    fuzz::Check(SameName(f->name, s.name) || SameName(f->name, "_" + s.name), "Find gave a symbol of another name");
    LookAt(s.addr);
    LookAt(s.addr + 1);
    LookAt(s.addr - 1);
  }
  for (unsigned a : {0u, 0x7Fu, 0x80u, 0xFFu, 0x2FFEu, 0xFFFFu, 0x10000u}) LookAt(a);
  LookAtProgram(symbols);

  // Names in command lines: the symbols' own names and the input's first
  // line, as U and G take them.
  std::string out, unknown;
  for (size_t i = 0; i < t.All().size() && i < 64; ++i) {
    const std::string line = "U " + t.All()[i].name + " PRN";
    NamesToAddresses(line, t, &out, &unknown);
  }
  NamesToAddresses(symbols.substr(0, symbols.find('\n')).substr(0, 80), t, &out, &unknown);
  return 0;
}
