// The C program model: the assembler listings (.rst, .lst) and the .cdb's
// assembly lines, both ways.
#include "debug/cprogram.h"

#include <strings.h>

#include <cctype>
#include <sstream>

#include "debug/recordtext.h"

using namespace recordtext;

bool CProgram::ReadListing(const std::string& name, const std::string& text) {
  // Columns of sdas's listing: the address at 6..11 (a value of a symbol
  // line sits further right), the code bytes from 13, the cycles in [],
  // the assembly line number right-aligned to column 38, the source from 40.
  const bool rst = name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".rst") == 0;
  const std::string base = BaseName(name);
  std::string module = base.substr(0, base.find_last_of('.'));
  Listing lst;
  lst.name = name;
  lst.relocated = rst;
  std::istringstream in(text);
  std::string line;
  unsigned n = 0;
  std::string function;  // of the allocation info the listing is in
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 39) continue;
    if (rst && line.size() > 40 && line[40] == ';') ReadAllocation(module, line.substr(41), &function);
    unsigned addr = 0;
    const bool has_addr = line[6] != ' ' && ParseHex(line.substr(6, 6), &addr);
    unsigned asm_line = 0;
    {
      // The last word before column 39.
      size_t e = 39;
      while (e > 0 && line[e - 1] == ' ') --e;
      size_t a = e;
      while (a > 0 && std::isdigit((unsigned char)line[a - 1])) --a;
      long v;
      if (a < e && (a == 0 || line[a - 1] == ' ') && ParseInt(line.substr(a, e - a), &v) && v > 0)
        asm_line = unsigned(v);
    }
    const bool has_bytes = has_addr && std::isxdigit((unsigned char)line[13]) && std::isxdigit((unsigned char)line[14]);
    const std::string src = line.size() > 40 ? line.substr(40) : "";
    if (has_addr && !has_bytes && rst) {
      // A label: "_name::" or "_name:".
      size_t c = src.find(':');
      if (c != std::string::npos && c > 0 && src.find_first_of(" \t;") > c) labels_[src.substr(0, c)] = addr;
    }
    if (!has_bytes || asm_line == 0) continue;
    if (rst) {
      lst.lines.push_back(ListingLine{n, addr & 0xFFFF});
    } else {
      // The .lst's addresses are relative to its area: take the address of
      // the assembly line instead.
      const int asm_file = FileIndex(module + ".asm");
      for (const AsmRec& a : asm_lines_)
        if (a.file == asm_file && a.line == asm_line) {
          lst.lines.push_back(ListingLine{n, a.addr});
          break;
        }
    }
  }
  if (lst.lines.empty()) return false;
  for (Listing& l : listings_)
    if (l.name == name) {
      l = lst;
      PlaceByLabels();
      return true;
    }
  listings_.push_back(lst);
  PlaceByLabels();
  return true;
}

// SDCC's comments before each function name where its locals went:
//   ;Allocation info for local variables in function 'main'
//   ;last                      Allocated with name '_main_sloc1_1_0'
// A local kept in a spill location (or another named place) has an L:
// record with no address in the .cdb; the name's label gives it. Some
// functions' locals SDCC leaves out of the .cdb altogether: their names
// here let an evaluation say so.
void CProgram::ReadAllocation(const std::string& module, const std::string& comment, std::string* function) {
  static const std::string head = "Allocation info for local variables in function '";
  if (comment.rfind(head, 0) == 0) {
    const size_t e = comment.find('\'', head.size());
    *function = e == std::string::npos ? "" : comment.substr(head.size(), e - head.size());
    return;
  }
  const size_t at = comment.find("Allocated ");
  const size_t ne = comment.find_first_of(" \t");
  if (function->empty() || at == std::string::npos || ne == 0 || ne > at) return;
  // Registers and the stack are told by the .cdb; a name by its label.
  static const std::string with = "Allocated with name '";
  std::string label;
  if (comment.compare(at, with.size(), with) == 0) {
    const size_t se = comment.find('\'', at + with.size());
    if (se != std::string::npos) label = comment.substr(at + with.size(), se - at - with.size());
  }
  allocated_.emplace(module + "$" + *function + "$" + comment.substr(0, ne), label);
}

// Bit variables get no L: record, nor do locals in spill locations; the
// listing's labels give their addresses (a bit's is a bit address).
void CProgram::PlaceByLabels() {
  for (CVariable& v : variables_) {
    if (v.placed) continue;
    std::string label = "_" + v.name;
    if (v.scope == CScope::Local && v.space == CSpace::Bit) {
      // A bit local is not in the allocation info; SDCC names its label
      // after the function, the name and the scope ($1_0$37: 65536_37).
      label = "_" + v.function + "_" + v.name + "_" + std::to_string(v.level * 65536 + v.block) + "_" +
              std::to_string(v.key);
    } else if (v.scope == CScope::Local) {
      if (v.space == CSpace::Register || v.space == CSpace::Stack) continue;
      auto a = allocated_.find(v.module + "$" + v.function + "$" + v.name);
      if (a == allocated_.end() || a->second.empty()) continue;
      label = a->second;
    } else if (v.space != CSpace::Bit) {
      continue;
    }
    auto it = labels_.find(label);
    if (it == labels_.end()) continue;
    v.addr = it->second;
    v.placed = true;
  }
}

std::vector<unsigned> CProgram::AsmLineAddresses(const std::string& file, unsigned line) const {
  std::vector<unsigned> out;
  const std::string base = BaseName(file);
  for (const Listing& l : listings_) {
    if (l.name != file && BaseName(l.name) != base) continue;
    for (const ListingLine& ll : l.lines)
      if (ll.line == line) out.push_back(ll.addr);
    return out;
  }
  const int f = FindFile(file, true);
  for (const AsmRec& a : asm_lines_)
    if (a.file == f && a.line == line) out.push_back(a.addr);
  return out;
}

bool CProgram::AsmLineAt(unsigned addr, CSourceLine* out) const {
  // The relocated listing first, then any other.
  for (int pass = 0; pass < 2; ++pass)
    for (const Listing& l : listings_) {
      if (l.relocated != (pass == 0)) continue;
      const ListingLine* best = nullptr;
      for (const ListingLine& ll : l.lines)
        if (ll.addr <= addr && (!best || ll.addr > best->addr)) best = &ll;
      if (best && (addr - best->addr) < 8 && (FunctionAt(addr) == FunctionAt(best->addr))) {
        if (out) *out = CSourceLine{l.name, best->line};
        return true;
      }
    }
  return AsmFileLineAt(addr, out);
}

bool CProgram::AsmFileLineAt(unsigned addr, CSourceLine* out) const {
  const AsmRec* best = nullptr;
  for (const AsmRec& a : asm_lines_)
    if (a.addr <= addr && (!best || a.addr > best->addr)) best = &a;
  if (!best || addr - best->addr >= 8) return false;
  if (out) *out = CSourceLine{files_[size_t(best->file)], best->line};
  return true;
}
