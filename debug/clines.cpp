// The C line table and the source texts it shows.
#include "debug/clines.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos.h"

namespace {

// Reads a text file into lines (LF or CR LF ends, tabs expanded to 8).
// Only a regular file of at most kMaxReadBytes is read, as by the other
// readers: a name in a .cdb cannot hold the program on a device or a pipe.
bool read_lines(const std::string& path, std::vector<std::string>* out) {
  ReadRefusal why;
  FILE* f = dos_open_for_reading(path.c_str(), &why);
  if (!f) return false;
  std::vector<std::string> lines(1);
  int ch;
  while ((ch = std::fgetc(f)) != EOF) {
    std::string& cur = lines.back();
    if (ch == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.emplace_back();
    } else if (ch == '\t') {
      do cur += ' ';
      while (cur.size() % 8 != 0);
    } else {
      cur += char(ch);
    }
  }
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return false;
  *out = std::move(lines);
  return true;
}

}  // namespace

void CLineTable::Clear() {
  files_.clear();
  lines_.clear();
}

int CLineTable::File(const std::string& name) {
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i].name == name) return int(i);
  files_.push_back(SourceFile{name, false, {}});
  return int(files_.size() - 1);
}

void CLineTable::Add(unsigned addr, int file, unsigned line) {
  addr &= 0xFFFF;
  for (const CLine& l : lines_)
    if (l.addr == addr && l.file == file && l.line == line) return;
  lines_.push_back(CLine{addr, file, line});
}

void CLineTable::FindSources(const std::vector<std::string>& dirs) {
  for (SourceFile& f : files_) {
    if (f.found) continue;
    std::vector<std::string> tries;
    const size_t slash = f.name.find_last_of('/');
    const std::string base = slash == std::string::npos ? f.name : f.name.substr(slash + 1);
    if (!f.name.empty() && f.name[0] == '/') tries.push_back(f.name);
    for (const std::string& d : dirs) {
      const std::string prefix = d.empty() ? "" : d + "/";
      tries.push_back(prefix + f.name);
      if (base != f.name) tries.push_back(prefix + base);
    }
    for (const std::string& t : tries) {
      const std::string path = dos_resolve_path(t);
      if (read_lines(path, &f.text)) {
        f.found = true;
        break;
      }
    }
  }
}

std::vector<std::string> CLineTable::Missing() const {
  std::vector<std::string> out;
  for (const SourceFile& f : files_)
    if (!f.found) out.push_back(f.name);
  return out;
}

size_t CLineTable::Shown() const {
  size_t n = 0;
  for (const CLine& l : lines_)
    if (files_[size_t(l.file)].found) ++n;
  return n;
}

std::vector<const CLine*> CLineTable::At(unsigned addr) const {
  std::vector<const CLine*> out;
  for (const CLine& l : lines_)
    if (l.addr == addr && files_[size_t(l.file)].found) out.push_back(&l);
  std::sort(out.begin(), out.end(), [](const CLine* a, const CLine* b) {
    return a->file != b->file ? a->file < b->file : a->line < b->line;
  });
  return out;
}

bool CLineTable::Starts(unsigned addr) const {
  for (const CLine& l : lines_)
    if (l.addr == addr) return true;
  return false;
}

std::string CLineTable::Text(const CLine& l) const {
  const SourceFile& f = files_[size_t(l.file)];
  if (!f.found || l.line == 0 || l.line > f.text.size()) return "";
  return f.text[l.line - 1];
}
