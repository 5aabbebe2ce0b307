// The symbol table and its look-ups (linear: a program has a few hundred
// names, and the look-ups serve listings, not runs).
#include "debug/symtab.h"

#include <strings.h>

namespace {

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

void SymbolTable::Clear() {
  symbols_.clear();
  functions_.clear();
  areas_.clear();
  code_known_ = false;
}

void SymbolTable::Add(const std::string& name, unsigned addr, Space space) {
  if (name.empty()) return;
  addr &= 0xFFFF;
  if (space == Space::Code) code_known_ = true;
  for (Symbol& s : symbols_) {
    if (s.addr == addr && s.name == name) {
      if (s.space == Space::Unknown) s.space = space;
      return;
    }
  }
  symbols_.push_back(Symbol{name, addr, space});
}

void SymbolTable::AddFunction(const std::string& name, unsigned start, unsigned last) {
  start &= 0xFFFF;
  last &= 0xFFFF;
  if (last < start) last = start;
  for (const Function& f : functions_)
    if (f.start == start && f.name == name) return;
  functions_.push_back(Function{name, start, last});
  Add(name, start, Space::Code);
}

void SymbolTable::AddCodeArea(unsigned start, unsigned size) {
  if (size == 0) return;
  areas_.push_back(Area{start, start + size});
}

bool SymbolTable::IsCode(const Symbol& s) const {
  return s.space == Space::Code || (!code_known_ && s.space == Space::Unknown);
}

const Symbol* SymbolTable::Find(const std::string& name) const {
  const Symbol* found = nullptr;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    const std::string want = pass == 0 ? name : "_" + name;
    for (const Symbol& s : symbols_) {
      if (!same_name(s.name, want)) continue;
      if (IsCode(s)) return &s;
      if (!found) found = &s;
    }
  }
  return found;
}

std::vector<const Symbol*> SymbolTable::LabelsAt(unsigned addr) const {
  std::vector<const Symbol*> out;
  for (const Symbol& s : symbols_)
    if (s.addr == addr && IsCode(s)) out.push_back(&s);
  return out;
}

const Symbol* SymbolTable::CodeAt(unsigned addr) const {
  for (const Symbol& s : symbols_)
    if (s.addr == addr && IsCode(s)) return &s;
  return nullptr;
}

const Symbol* SymbolTable::DataAt(unsigned addr) const {
  if (addr >= 0x80) return nullptr;
  for (const Symbol& s : symbols_)
    if (s.addr == addr && s.space == Space::Data) return &s;
  return nullptr;
}

bool SymbolTable::FunctionRange(unsigned addr, unsigned* start, unsigned* last) const {
  for (const Function& f : functions_) {
    if (addr >= f.start && addr <= f.last) {
      *start = f.start;
      *last = f.last;
      return true;
    }
  }
  return false;
}

bool SymbolTable::FunctionAt(unsigned addr, std::string* name, unsigned* start) const {
  for (const Function& f : functions_) {
    if (addr >= f.start && addr <= f.last) {
      *name = f.name;
      *start = f.start;
      return true;
    }
  }
  // The nearest code label at or below, whatever file gave it; where an
  // area is known to hold the label, its reach ends with that area.
  const Symbol* best = nullptr;
  for (const Symbol& s : symbols_)
    if (IsCode(s) && s.addr <= addr && (!best || s.addr > best->addr)) best = &s;
  if (!best) return false;
  for (const Area& a : areas_)
    if (best->addr >= a.start && best->addr < a.end && addr >= a.end) return false;
  *name = best->name;
  *start = best->addr;
  return true;
}
