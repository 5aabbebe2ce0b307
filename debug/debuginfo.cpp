// Finding and reading a program's symbol files.
#include "debug/debuginfo.h"

#include <cstdio>

#include "core/machine.h"
#include "debug/symfile.h"
#include "platform/dos.h"

DebugInfo dbg;

namespace {

bool read_file(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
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

bool exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fgetc(f);
  const bool ok = !std::ferror(f);  // a directory opens but cannot be read
  std::fclose(f);
  return ok;
}

// Reads a file into the tables; the C sources are looked for beside it, in
// the extra directory and in the current one.
bool read_into(const std::string& path, const std::string& extra_dir, std::string* err) {
  std::string text;
  if (!read_file(path, &text)) {
    if (err) *err = "cannot read " + path;
    return false;
  }
  switch (SymFileKindOf(path, text)) {
    case SymFileKind::Noi: ReadNoi(text, dbg.symbols); break;
    case SymFileKind::Map: ReadMap(text, dbg.symbols); break;
    case SymFileKind::Cdb: ReadCdb(text, dbg.symbols, dbg.lines); break;
    case SymFileKind::Unknown:
      if (err) *err = path + " is no .noi, .map or .cdb file";
      return false;
  }
  dbg.files.push_back(path);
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
  dbg.files.clear();
  dbg.pinned = false;
}

bool LoadSymbolFile(const std::string& path, std::string* err) {
  const std::string found = dos_resolve_path(path);
  if (!exists(found)) {
    if (err) *err = "cannot read " + path;
    return false;
  }
  return read_into(found, "", err);
}

std::string LoadSymbolsBeside(const std::string& hex) {
  if (dbg.pinned) return "";
  dbg.symbols.Clear();
  dbg.lines.Clear();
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
