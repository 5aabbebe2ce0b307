// The C program model: the names of its types and spaces, and the look-ups
// of functions, variables and C lines. Read by cdbread.cpp (the .cdb) and
// clisting.cpp (the listings); values in cvalue.cpp, the stack in
// cstack.cpp.
#include "debug/cprogram.h"

#include <strings.h>

#include <algorithm>

#include "debug/recordtext.h"

using namespace recordtext;

const char* CSpaceName(CSpace s) {
  switch (s) {
    case CSpace::Code: return "code";
    case CSpace::Data: return "data";
    case CSpace::Idata: return "idata";
    case CSpace::Xdata: return "xdata";
    case CSpace::Pdata: return "pdata";
    case CSpace::Bit: return "bit";
    case CSpace::Sfr: return "sfr";
    case CSpace::Sbit: return "sbit";
    case CSpace::Register: return "register";
    case CSpace::Stack: return "stack";
    case CSpace::None: break;
  }
  return "none";
}

std::string CType::Name() const {
  // A pointer into a named space: the space first, as SDCC's declarations
  // write it ("__xdata unsigned int *").
  if (kind == Pointer && pointer_space != CSpace::None && target && target->kind != Array &&
      target->kind != Function) {
    const std::string t = target->Name();
    return "__" + std::string(CSpaceName(pointer_space)) + " " + t + (t.back() == '*' ? "*" : " *");
  }
  // Declarators as C writes them, outermost first around the name: "*"
  // before it, "[n]" and "()" after it, in parentheses where a pointer
  // points to an array or a function ("char *[3]" three pointers,
  // "char (*)[3]" a pointer to three chars), the pointers' spaces as
  // SDCC's keywords.
  std::string prefix, suffix;
  const CType* t = this;
  bool pointer_last = false;
  for (int guard = 0; t && guard < 32; ++guard) {
    if (t->kind == Pointer) {
      std::string p = "*";
      if (t->pointer_space != CSpace::None) p = "__" + std::string(CSpaceName(t->pointer_space)) + " *";
      prefix = p + prefix;
      pointer_last = true;
      t = t->target;
    } else if (t->kind == Array || t->kind == Function) {
      if (pointer_last) prefix = "(" + prefix, suffix += ")";
      suffix += t->kind == Array ? "[" + std::to_string(t->count) + "]" : std::string("()");
      pointer_last = false;
      t = t->target;
    } else {
      break;
    }
  }
  if (!t) return "?";
  std::string base;
  switch (t->kind) {
    case Void: base = "void"; break;
    // SDCC's char is unsigned unless --fsigned-char: a signed one says so.
    case Char: base = t->is_unsigned ? "unsigned char" : "signed char"; break;
    case Short: base = t->is_unsigned ? "unsigned short" : "short"; break;
    case Int: base = t->is_unsigned ? "unsigned int" : "int"; break;
    case Long: base = t->is_unsigned ? "unsigned long" : "long"; break;
    case Float: base = "float"; break;
    case Bit: base = "__bit"; break;
    case Struct: case Union: {
      const bool anonymous = t->tag.rfind("__", 0) == 0;
      base = std::string(t->kind == Union ? "union " : "struct ") + (anonymous ? "{...}" : t->tag);
      break;
    }
    default: base = "?"; break;
  }
  if (t->kind != Bit && t->bit_width > 0) suffix += " : " + std::to_string(t->bit_width);
  if (prefix.empty()) return suffix.empty() ? base : base + (suffix[0] == ' ' ? "" : " ") + suffix;
  return base + " " + prefix + suffix;
}

void CProgram::Clear() {
  types_.clear();
  variables_.clear();
  functions_.clear();
  by_start_.clear();
  structs_.clear();
  refs_.clear();
  lines_.clear();
  asm_lines_.clear();
  listings_.clear();
  labels_.clear();
  allocated_.clear();
  module_.clear();
  modules_.clear();
  files_.clear();
  pdata_page_ = 0;
  bp_addr_ = -1;
  stack_start_ = 0x08;
}

int CProgram::FileIndex(const std::string& name) {
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i] == name) return int(i);
  files_.push_back(name);
  return int(files_.size() - 1);
}

void CProgram::SetFramePointer(unsigned addr) { bp_addr_ = int(addr & 0xFF); }

void CProgram::SetStackStart(unsigned addr) { stack_start_ = addr & 0xFF; }

// ---- Look-ups -----------------------------------------------------------

const CFunction* CProgram::FunctionAt(unsigned pc) const {
  // by_start_: the functions with a range, by their start.
  auto it = std::upper_bound(by_start_.begin(), by_start_.end(), pc,
                             [](unsigned a, const CFunction* f) { return a < f->start; });
  if (it == by_start_.begin()) return nullptr;
  const CFunction* f = *(it - 1);
  return pc <= f->end ? f : nullptr;
}

const CFunction* CProgram::FunctionNamed(const std::string& name) const {
  std::string n = name;
  for (const CFunction& f : functions_)
    if (f.name == n) return &f;
  if (!n.empty() && n[0] == '_') n = n.substr(1);
  for (const CFunction& f : functions_)
    if (f.name == n) return &f;
  for (const CFunction& f : functions_)
    if (strcasecmp(f.name.c_str(), n.c_str()) == 0) return &f;
  return nullptr;
}

std::vector<const CVariable*> CProgram::Locals(unsigned pc) const {
  const CFunction* fn = FunctionAt(pc);
  if (!fn) return {};
  std::vector<const CVariable*> out(fn->params.begin(), fn->params.end());
  out.insert(out.end(), fn->locals.begin(), fn->locals.end());
  return out;
}

std::vector<const CVariable*> CProgram::Statics(unsigned pc) const {
  const CFunction* fn = FunctionAt(pc);
  std::vector<const CVariable*> out;
  if (!fn) return out;
  for (const CVariable& v : variables_)
    if (v.scope == CScope::File && v.module == fn->module) out.push_back(&v);
  return out;
}

std::vector<const CVariable*> CProgram::Globals() const {
  std::vector<const CVariable*> out;
  for (const CVariable& v : variables_)
    if (v.scope == CScope::Global) out.push_back(&v);
  return out;
}

const std::deque<CVariable>& CProgram::Variables() const { return variables_; }

int CProgram::FindFile(const std::string& file, bool assembly) const {
  auto usable = [&](size_t i) {
    const bool is_asm = files_[i].size() > 4 && files_[i].compare(files_[i].size() - 4, 4, ".asm") == 0;
    return is_asm == assembly;
  };
  for (size_t i = 0; i < files_.size(); ++i)
    if (usable(i) && files_[i] == file) return int(i);
  const std::string base = BaseName(file);
  for (size_t i = 0; i < files_.size(); ++i)
    if (usable(i) && BaseName(files_[i]) == base) return int(i);
  for (size_t i = 0; i < files_.size(); ++i)
    if (usable(i) && strcasecmp(BaseName(files_[i]).c_str(), base.c_str()) == 0) return int(i);
  return -1;
}

std::vector<unsigned> CProgram::LineAddresses(const std::string& file, unsigned line, unsigned* line_used) const {
  std::vector<unsigned> out;
  if (line_used) *line_used = 0;
  const int f = FindFile(file, false);
  if (f < 0) return out;
  auto at = [&](unsigned n) {
    std::vector<unsigned> a;
    for (const LineRec& l : lines_)
      if (l.file == f && l.line == n) a.push_back(l.addr);
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
  };
  out = at(line);
  if (!out.empty()) {
    if (line_used) *line_used = line;
    return out;
  }
  // No code: the next line with code of the function whose lines span it.
  for (const CFunction& fn : functions_) {
    if (!fn.has_range) continue;
    unsigned lo = ~0u, hi = 0, next = ~0u;
    for (const LineRec& l : lines_) {
      if (l.file != f || l.addr < fn.start || l.addr > fn.end) continue;
      lo = std::min(lo, l.line);
      hi = std::max(hi, l.line);
      if (l.line > line) next = std::min(next, l.line);
    }
    if (lo <= line && line <= hi && next != ~0u) {
      out = at(next);
      if (line_used) *line_used = next;
      return out;
    }
  }
  return out;
}

bool CProgram::LineAt(unsigned addr, CSourceLine* out) const {
  // lines_ is sorted by address, then line: the last record at or below
  // the address is the later of two lines that begin at one address (a
  // function's first statement rather than its head).
  auto by_addr = [](const LineRec& l, unsigned a) { return l.addr < a; };
  auto it = std::lower_bound(lines_.begin(), lines_.end(), addr + 1, by_addr);
  const LineRec* best = it == lines_.begin() ? nullptr : &*(it - 1);
  const CFunction* fn = FunctionAt(addr);
  if (!fn) {
    // Outside the known functions: only an address that begins a line.
    if (best && best->addr != addr) best = nullptr;
  } else if (!best || best->addr < fn->start) {
    // Before the function's first line: its prologue, shown as that line.
    auto first = std::lower_bound(lines_.begin(), lines_.end(), fn->start, by_addr);
    best = first != lines_.end() && first->addr <= fn->end ? &*first : nullptr;
  }
  if (!best) return false;
  if (out) *out = CSourceLine{files_[size_t(best->file)], best->line};
  return true;
}

bool CProgram::IsLineStart(unsigned addr) const {
  auto it = std::lower_bound(lines_.begin(), lines_.end(), addr,
                             [](const LineRec& l, unsigned a) { return l.addr < a; });
  return it != lines_.end() && it->addr == addr;
}

std::vector<CProgram::LineStart> CProgram::LinesOf(const CFunction& fn) const {
  std::vector<LineStart> out;
  if (!fn.has_range) return out;
  auto it = std::lower_bound(lines_.begin(), lines_.end(), fn.start,
                             [](const LineRec& l, unsigned a) { return l.addr < a; });
  for (; it != lines_.end() && it->addr <= fn.end; ++it)
    out.push_back(LineStart{it->addr, CSourceLine{files_[size_t(it->file)], it->line}});
  return out;
}

std::vector<std::string> CProgram::SourceFiles() const {
  std::vector<std::string> out;
  for (const LineRec& l : lines_) {
    const std::string& f = files_[size_t(l.file)];
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  }
  return out;
}
