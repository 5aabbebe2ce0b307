// Finding and reading a program's symbol files.
#include "debug/debuginfo.h"

#include <cstdio>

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
