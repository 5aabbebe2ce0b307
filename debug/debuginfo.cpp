// Finding and reading a program's symbol files.
#include "debug/debuginfo.h"

#include <cstdio>

#include "core/machine.h"
#include "debug/symfile.h"
#include "platform/dos.h"

DebugInfo dbg;

namespace {

// Reads a whole file as the other readers do: only a regular file of at
// most kMaxReadBytes, without waiting on a named pipe or a device; false,
// with the reason in *why, when it cannot be read.
bool read_file(const std::string& path, std::string* text, ReadRefusal* why = nullptr) {
  ReadRefusal refused;
  FILE* f = dos_open_for_reading(path.c_str(), &refused);
  if (why) *why = refused;
  if (!f) return false;
  std::string s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) *text = std::move(s);
  return ok;
}

std::string dir_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the file is there for read_file to read (a directory, a device
// or a named pipe of that name is not).
bool exists(const std::string& path) {
  ReadRefusal why;
  FILE* f = dos_open_for_reading(path.c_str(), &why);
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The assembler listings of the .cdb's modules beside it: MODULE.rst (the
// linker's, with final addresses), else MODULE.lst. They are not counted
// among the files read.
void read_listings(const std::string& dir) {
  for (const std::string& module : dbg.program.Modules()) {
    for (const char* ext : {".rst", ".lst"}) {
      const std::string p = dos_resolve_path((dir.empty() ? "" : dir + "/") + module + ext);
      std::string text;
      if (exists(p) && read_file(p, &text) && dbg.program.ReadListing(p, text)) break;
    }
  }
}

// Where the C model finds the frame pointer and the stack's start: symbols
// of SDCC's library and start-up code, from the linker's map.
void place_stack(const SymbolTable& symbols) {
  if (const Symbol* bp = symbols.Find("_bp")) dbg.program.SetFramePointer(bp->addr);
  if (const Symbol* st = symbols.Find("__start__stack")) dbg.program.SetStackStart(st->addr);
}

// A .cdb read alone (--symbols): the map beside it, read for those two
// symbols only, so that the tables and their summary hold what was named.
void place_stack_from_map_beside(const std::string& cdb) {
  const size_t dot = cdb.find_last_of('.');
  if (dot == std::string::npos || cdb.find('/', dot) != std::string::npos) return;
  for (const char* ext : {".map", ".MAP"}) {
    std::string text;
    if (!read_file(cdb.substr(0, dot) + ext, &text)) continue;
    SymbolTable map;
    ReadMap(text, map);
    place_stack(map);
    return;
  }
}

// Reads a file into the tables; the C sources are looked for beside it, in
// the extra directory and in the current one.
bool read_into(const std::string& path, const std::string& extra_dir, std::string* err) {
  std::string text;
  ReadRefusal why = ReadRefusal::kNone;
  if (!read_file(path, &text, &why)) {
    if (err) {
      *err = "cannot read " + path;
      if (why != ReadRefusal::kNone && why != ReadRefusal::kMissing) *err += ": it " + read_refusal_text(why);
    }
    return false;
  }
  switch (SymFileKindOf(path, text)) {
    case SymFileKind::Noi: ReadNoi(text, dbg.symbols); break;
    case SymFileKind::Map: ReadMap(text, dbg.symbols); break;
    case SymFileKind::Cdb:
      ReadCdb(text, dbg.symbols, dbg.lines);
      dbg.program.ReadCdb(text);
      read_listings(dir_of(path));
      if (!dbg.symbols.Find("_bp")) place_stack_from_map_beside(path);
      break;
    case SymFileKind::Unknown:
      if (err) *err = path + " is no .noi, .map or .cdb file";
      return false;
  }
  dbg.files.push_back(path);
  place_stack(dbg.symbols);
  std::vector<std::string> dirs{dir_of(path)};
  if (extra_dir != dirs[0]) dirs.push_back(extra_dir);
  if (!dirs[0].empty() && !extra_dir.empty()) dirs.push_back("");
  dbg.lines.FindSources(dirs);
  return true;
}

// True when every data byte of the Intel HEX text is in program memory as
// loaded: the symbol files beside an .ihx describe that program.
bool same_program(const std::string& ihx) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  auto byte_at = [&](size_t i) {
    if (i + 1 >= ihx.size() || hex(ihx[i]) < 0 || hex(ihx[i + 1]) < 0) return -1;
    return hex(ihx[i]) * 16 + hex(ihx[i + 1]);
  };
  for (size_t p = ihx.find(':'); p != std::string::npos; p = ihx.find(':', p + 1)) {
    const int n = byte_at(p + 1), hi = byte_at(p + 3), lo = byte_at(p + 5), type = byte_at(p + 7);
    if (n < 0 || hi < 0 || lo < 0 || type != 0) continue;
    for (int k = 0; k < n; ++k) {
      const int b = byte_at(p + 9 + 2 * size_t(k));
      const unsigned at = unsigned(hi * 256 + lo + k);
      if (b >= 0 && at < RomSize() && MemRead(AREA_ROM, at) != uint8_t(b)) return false;
    }
  }
  return true;
}

}  // namespace

void ResetDebugInfo() {
  dbg.symbols.Clear();
  dbg.lines.Clear();
  dbg.program.Clear();
  dbg.files.clear();
  dbg.pinned = false;
}

bool LoadSymbolFile(const std::string& path, std::string* err) {
  return read_into(dos_resolve_path(path), "", err);
}

std::string LoadSymbolsBeside(const std::string& hex) {
  if (dbg.pinned) return "";
  dbg.symbols.Clear();
  dbg.lines.Clear();
  dbg.program.Clear();
  dbg.files.clear();

  const std::string path = dos_resolve_path(hex);
  const std::string dir = dir_of(path);
  std::string stem = base_of(path);
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string prefix = (dir.empty() ? "" : dir + "/") + stem;

  std::string found[3];
  const char* exts[3] = {".map", ".cdb", ".noi"};
  for (int i = 0; i < 3; ++i) {
    const std::string p = dos_resolve_path(prefix + exts[i]);
    found[i] = exists(p) ? p : "";
  }
  if (found[0].empty() && found[1].empty() && found[2].empty()) return "";
  // SDCC writes NAME.ihx beside them: when it holds another program than
  // the one loaded (an assembly build named as the C source), they are not
  // this program's.
  const std::string ihx = dos_resolve_path(prefix + ".ihx");
  std::string ihx_text;
  if (exists(ihx) && read_file(ihx, &ihx_text) && !same_program(ihx_text))
    return "Symbols not read: " + base_of(ihx) + " beside them holds another program";
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    if (found[i].empty() || (i == 2 && any)) continue;
    if (read_into(found[i], dir, nullptr)) any = true;
  }
  if (!any) return "";
  return SymbolSummary();
}

std::string SymbolSummary() {
  std::string s = std::to_string(dbg.symbols.Size()) + " symbols";
  const size_t shown = dbg.lines.Shown();
  if (shown) s += " and " + std::to_string(shown) + " C lines";
  s += " from";
  for (size_t i = 0; i < dbg.files.size(); ++i) s += (i ? ", " : " ") + base_of(dbg.files[i]);
  std::vector<std::string> missing = dbg.lines.Missing();
  if (!missing.empty()) {
    s += " (";
    for (size_t i = 0; i < missing.size(); ++i) s += (i ? ", " : "") + missing[i];
    s += " not found)";
  }
  if (s.size() > 78) s.resize(78);
  return s;
}
