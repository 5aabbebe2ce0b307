// The C program model: reading SDCC's .cdb records and its listings, and
// the look-ups of functions, variables and lines.
//
// Records read (SDCC 4.2):
//   M:module
//   F:scope$name$level_block$key(type),space,onstack,stack,isr,intno,bank
//   S:scope$name$level_block$key(type),space,onstack,stack[,[r6,r7]]
//   T:Fmodule$tag[({offset}S:S$field$level_block$key(type),Z,0,0)...]
//   L:ref:ADDR for variables, function starts (G$/F), ends (XG$/XF),
//   C$file$line$level_block$key lines, A$module$line assembly lines.
// The scope is G (global), Fmodule (file static) or Lmodule.function
// (local; older compilers write Lfunction). A type is ({size}D..,S..:S|U):
// declarators outermost first (DA<n>d array, DF function, DG/DC/DX/DD/DI/DP
// generic/code/xdata/data/idata/pdata pointer), then the specifier (SC char,
// SS short, SI int, SL long, SF float, SV void, SX sbit, SB<off>$<width> a
// bit or bit-field, ST<tag> struct or union) and its signedness.
#include "debug/cprogram.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "debug/recordtext.h"

using namespace recordtext;

namespace {

CSpace space_of_letter(char c) {
  switch (c) {
    case 'C': case 'D': return CSpace::Code;
    case 'E': return CSpace::Data;
    case 'F': return CSpace::Xdata;
    case 'G': return CSpace::Idata;
    case 'H': return CSpace::Bit;
    case 'I': return CSpace::Sfr;
    case 'J': return CSpace::Sbit;
    case 'P': return CSpace::Pdata;
    case 'R': return CSpace::Register;
    case 'A': case 'B': return CSpace::Stack;
    default: return CSpace::None;
  }
}

// The index of the parenthesis that closes the one at `open`, or npos.
size_t closing(const std::string& s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    else if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

// A reference "scope$name$level_block$key" taken apart.
struct Ref {
  char kind = 0;         // 'G', 'F' (file static), 'L' (local)
  std::string module;    // F and L (when given)
  std::string function;  // L
  std::string name;
  int level = 0, block = 0, key = 0;
};

bool parse_ref(const std::string& ref, Ref* r) {
  std::vector<std::string> p = Split(ref, '$');
  if (p.size() < 2 || p[0].empty() || p[1].empty()) return false;
  r->kind = p[0][0];
  const std::string scope = p[0].substr(1);
  if (r->kind == 'F') {
    r->module = scope;
  } else if (r->kind == 'L') {
    const size_t dot = scope.find('.');
    if (dot == std::string::npos) r->function = scope;
    else r->module = scope.substr(0, dot), r->function = scope.substr(dot + 1);
    if (r->function.empty()) return false;
  } else if (r->kind != 'G' || !scope.empty()) {
    return false;
  }
  r->name = p[1];
  if (p.size() > 2) {
    std::vector<std::string> lb = Split(p[2], '_');
    long v;
    if (ParseInt(lb[0], &v)) r->level = int(v);
    if (lb.size() > 1 && ParseInt(lb[1], &v)) r->block = int(v);
  }
  long k;
  if (p.size() > 3 && ParseInt(p[3], &k)) r->key = int(k);
  return true;
}

bool is_hidden_name(const std::string& n) {
  // The compiler's own: spill locations (sloc0), string literals, the
  // initial values of xdata (__xinit_x).
  if (n.rfind("sloc", 0) == 0 && n.size() > 4 && std::isdigit((unsigned char)n[4])) return true;
  return n.rfind("__str_", 0) == 0 || n.rfind("__xinit_", 0) == 0;
}

}  // namespace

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

// ---- Types -----------------------------------------------------------

const CType* CProgram::Basic(CType::Kind kind, unsigned size, bool is_unsigned) {
  for (const CType& t : types_)
    if (t.kind == kind && t.size == size && t.is_unsigned == is_unsigned && !t.target && t.bit_width == 0 &&
        t.tag.empty())
      return &t;
  CType t;
  t.kind = kind;
  t.size = size;
  t.is_unsigned = is_unsigned;
  types_.push_back(t);
  return &types_.back();
}

CType* CProgram::StructType(const std::string& module, const std::string& tag) {
  const std::string key = module + "$" + tag;
  auto it = structs_.find(key);
  if (it != structs_.end()) return it->second;
  CType t;
  t.kind = CType::Struct;
  t.tag = tag;
  types_.push_back(t);
  structs_[key] = &types_.back();
  return &types_.back();
}

const CType* CProgram::ParseType(const std::string& chain, const std::string& module, bool in_struct) {
  // ({size}items:S|U)
  if (chain.size() < 4 || chain.front() != '(' || chain.back() != ')') return nullptr;
  std::string body = chain.substr(1, chain.size() - 2);
  unsigned total = 0;
  if (!body.empty() && body[0] == '{') {
    const size_t close = body.find('}');
    if (close == std::string::npos) return nullptr;
    long v;
    if (!ParseInt(body.substr(1, close - 1), &v) || v < 0) return nullptr;
    total = unsigned(v);
    body = body.substr(close + 1);
  }
  const size_t colon = body.rfind(':');
  if (colon == std::string::npos) return nullptr;
  const bool is_unsigned = body.substr(colon + 1) == "U";
  std::vector<std::string> items = Split(body.substr(0, colon), ',');
  if (items.empty() || items.back().size() < 2 || items.back()[0] != 'S') return nullptr;
  if (items.size() > 16) return nullptr;

  // The specifier.
  const std::string spec = items.back();
  const CType* t = nullptr;
  switch (spec[1]) {
    case 'C': t = Basic(CType::Char, 1, is_unsigned); break;
    case 'S': t = Basic(CType::Short, 2, is_unsigned); break;
    case 'I': t = Basic(CType::Int, 2, is_unsigned); break;
    case 'L': t = Basic(CType::Long, 4, is_unsigned); break;
    case 'F': t = Basic(CType::Float, 4, false); break;
    case 'V': t = Basic(CType::Void, 0, false); break;
    case 'X': t = Basic(CType::Bit, 0, true); break;
    case 'T': {
      if (spec.size() < 3) return nullptr;
      t = StructType(module, spec.substr(2));
      break;
    }
    case 'B': {
      // SB<offset>$<width>: a bit variable (outside structures), else a
      // bit-field of an unsigned (or signed) byte or word.
      std::vector<std::string> ow = Split(spec.substr(2), '$');
      long off = 0, width = 0;
      if (ow.size() != 2 || !ParseInt(ow[0], &off) || !ParseInt(ow[1], &width) || off < 0 || width < 1 ||
          off + width > 32)
        return nullptr;
      if (!in_struct && items.size() == 1) {
        t = Basic(CType::Bit, 0, true);
        break;
      }
      CType bf;
      bf.kind = total > 1 || off + width > 8 ? CType::Int : CType::Char;
      bf.size = std::max(1u, std::min(total ? total : 1u, 4u));
      bf.is_unsigned = is_unsigned;
      bf.bit_offset = int(off);
      bf.bit_width = int(width);
      types_.push_back(bf);
      t = &types_.back();
      break;
    }
    default: return nullptr;
  }

  // Declarators, innermost (rightmost) first.
  for (size_t i = items.size() - 1; i-- > 0;) {
    const std::string& d = items[i];
    if (d.size() < 2 || d[0] != 'D') return nullptr;
    CType n;
    n.target = t;
    switch (d[1]) {
      case 'A': {
        long count;
        std::string num = d.substr(2);
        if (!num.empty() && num.back() == 'd') num.pop_back();
        if (!ParseInt(num, &count) || count < 0) return nullptr;
        n.kind = CType::Array;
        n.count = unsigned(count);
        n.size = unsigned(std::min<unsigned long long>(0xFFFFFFFFull, (unsigned long long)count * t->size));
        break;
      }
      case 'F': n.kind = CType::Function; n.size = 0; break;
      case 'G': n.kind = CType::Pointer; n.size = 3; n.pointer_space = CSpace::None; break;
      case 'C': n.kind = CType::Pointer; n.size = 2; n.pointer_space = CSpace::Code; break;
      case 'X': n.kind = CType::Pointer; n.size = 2; n.pointer_space = CSpace::Xdata; break;
      case 'D': n.kind = CType::Pointer; n.size = 1; n.pointer_space = CSpace::Data; break;
      case 'I': n.kind = CType::Pointer; n.size = 1; n.pointer_space = CSpace::Idata; break;
      case 'P': n.kind = CType::Pointer; n.size = 1; n.pointer_space = CSpace::Pdata; break;
      default: return nullptr;
    }
    // The same type again: keep one.
    const CType* same = nullptr;
    for (const CType& e : types_)
      if (e.kind == n.kind && e.target == n.target && e.count == n.count && e.pointer_space == n.pointer_space &&
          e.size == n.size) {
        same = &e;
        break;
      }
    if (same) {
      t = same;
    } else {
      types_.push_back(n);
      t = &types_.back();
    }
  }
  return t;
}

std::string CType::Name() const {
  // A pointer into a named space: the space first, as SDCC's declarations
  // write it ("__xdata unsigned int *").
  if (kind == Pointer && pointer_space != CSpace::None && target && target->kind != Array &&
      target->kind != Function) {
    const std::string t = target->Name();
    return "__" + std::string(CSpaceName(pointer_space)) + " " + t + (t.back() == '*' ? "*" : " *");
  }
  // Declarators as C writes them: the base type, then "*" and "[n]" with
  // the pointers' spaces as SDCC's keywords.
  std::string prefix, suffix;
  const CType* t = this;
  bool array_run = false;
  for (int guard = 0; t && guard < 32; ++guard) {
    if (t->kind == Pointer) {
      std::string p = "*";
      if (t->pointer_space != CSpace::None) p = "__" + std::string(CSpaceName(t->pointer_space)) + " *";
      if (array_run) {
        prefix = "(" + p + prefix;
        suffix = ")" + suffix;
      } else {
        prefix = p + prefix;
      }
      array_run = false;
      t = t->target;
    } else if (t->kind == Array) {
      suffix += "[" + std::to_string(t->count) + "]";
      array_run = true;
      t = t->target;
    } else if (t->kind == Function) {
      if (!prefix.empty()) prefix = "(" + prefix, suffix = ")" + suffix;
      suffix += "()";
      t = t->target;
    } else {
      break;
    }
  }
  if (!t) return "?";
  std::string base;
  switch (t->kind) {
    case Void: base = "void"; break;
    case Char: base = t->is_unsigned ? "unsigned char" : "char"; break;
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

// ---- Reading -----------------------------------------------------------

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
  module_.clear();
  modules_.clear();
  files_.clear();
  pdata_page_ = 0;
  bp_addr_ = -1;
  stack_start_ = 0x08;
}

void CProgram::ReadCdb(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::map<std::string, size_t> fn_by_key;  // "G$main", "Ftypes$probe"
  struct Place {
    std::string ref;
    unsigned addr;
  };
  std::vector<Place> places;
  std::map<std::string, unsigned> starts, ends;
  struct T {
    std::string module, tag, body;
  };
  std::vector<T> structs;

  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || line[1] != ':') continue;
    const std::string body = line.substr(2);
    switch (line[0]) {
      case 'M':
        module_ = body;
        if (std::find(modules_.begin(), modules_.end(), body) == modules_.end()) modules_.push_back(body);
        break;
      case 'T': {
        // Fmodule$tag[...]
        const size_t open = body.find('[');
        if (open == std::string::npos || body.back() != ']') break;
        std::vector<std::string> p = Split(body.substr(0, open), '$');
        if (p.size() != 2 || p[0].size() < 1 || p[0][0] != 'F' || p[1].empty()) break;
        structs.push_back(T{p[0].substr(1), p[1], body.substr(open + 1, body.size() - open - 2)});
        break;
      }
      case 'S': case 'F': {
        const size_t open = body.find('(');
        if (open == std::string::npos) break;
        const size_t close = closing(body, open);
        if (close == std::string::npos || close + 2 >= body.size() || body[close + 1] != ',') break;
        Ref r;
        const std::string ref = body.substr(0, open);
        if (!parse_ref(ref, &r)) break;
        const std::string module = r.kind == 'G' || r.module.empty() ? module_ : r.module;
        const CType* type = ParseType(body.substr(open, close - open + 1), module, false);
        if (!type) break;
        std::vector<std::string> f = Split(body.substr(close + 2), ',');
        if (f.empty() || f[0].size() != 1) break;
        const CSpace space = space_of_letter(f[0][0]);
        if (line[0] == 'F') {
          if (type->kind != CType::Function || r.kind == 'L') break;
          const std::string key = std::string(1, r.kind) + (r.kind == 'F' ? r.module : "") + "$" + r.name;
          if (fn_by_key.count(key)) break;
          CFunction fn;
          fn.name = r.name;
          fn.module = module;
          fn.type = type;
          long v;
          if (f.size() >= 6) {
            if (ParseInt(f[3], &v)) fn.isr = v != 0;
            if (fn.isr && ParseInt(f[4], &v)) fn.interrupt = int(v);
            if (ParseInt(f[5], &v) && v >= 0 && v <= 3) fn.bank = int(v);
          }
          if (f.size() >= 3 && ParseInt(f[2], &v) && v > 0) fn.reentrant = true;
          functions_.push_back(fn);
          fn_by_key[key] = functions_.size() - 1;
          break;
        }
        if (type->kind == CType::Function || is_hidden_name(r.name)) break;
        if (refs_.count(ref)) break;
        CVariable var;
        var.name = r.name;
        var.scope = r.kind == 'G' ? CScope::Global : r.kind == 'F' ? CScope::File : CScope::Local;
        var.module = module;
        var.function = r.function;
        var.level = r.level;
        var.block = r.block;
        var.key = r.key;
        var.space = space;
        var.type = type;
        if (space == CSpace::Register) {
          const size_t lb = body.find('[', close);
          const size_t rb = body.find(']', close);
          if (lb != std::string::npos && rb != std::string::npos && rb > lb) {
            for (const std::string& reg : Split(body.substr(lb + 1, rb - lb - 1), ','))
              if (reg.size() == 2 && std::tolower((unsigned char)reg[0]) == 'r' && reg[1] >= '0' && reg[1] <= '7')
                var.regs.push_back(std::string("r") + reg[1]);
              else if (!reg.empty())
                var.regs.clear(), var.regs.push_back("?");
          }
          var.placed = !var.regs.empty() && var.regs[0] != "?";
          if (!var.placed) var.regs.clear();
        } else if (space == CSpace::Stack) {
          long off;
          if (f.size() >= 3 && f[1] == "1" && ParseInt(f[2], &off)) {
            var.stack_offset = int(off);
            var.placed = f[0] == "B";  // A: the external stack, not followed
          }
        }
        variables_.push_back(var);
        refs_[ref] = variables_.size() - 1;
        break;
      }
      case 'L': {
        const size_t colon = body.rfind(':');
        unsigned addr;
        if (colon == std::string::npos || !ParseHex(body.substr(colon + 1), &addr)) break;
        const std::string ref = body.substr(0, colon);
        if (ref.size() < 2) break;
        if (ref.rfind("C$", 0) == 0) {
          // C$file$line$level_block$key
          std::vector<std::string> p = Split(ref, '$');
          long n;
          if (p.size() < 3 || p[1].empty() || !ParseInt(p[2], &n) || n <= 0) break;
          LineRec l{addr & 0xFFFF, FileIndex(p[1]), unsigned(n), 0};
          if (p.size() > 4) {
            long k;
            if (ParseInt(p[4], &k)) l.key = int(k);
          }
          lines_.push_back(l);
        } else if (ref.rfind("A$", 0) == 0) {
          std::vector<std::string> p = Split(ref, '$');
          long n;
          if (p.size() < 3 || p[1].empty() || !ParseInt(p[2], &n) || n <= 0) break;
          asm_lines_.push_back(AsmRec{addr & 0xFFFF, FileIndex(p[1] + ".asm"), unsigned(n)});
        } else if (ref[0] == 'X' && (ref.rfind("XG$", 0) == 0 || ref[1] == 'F')) {
          Ref r;
          if (parse_ref(ref.substr(1), &r))
            ends[std::string(1, r.kind) + (r.kind == 'F' ? r.module : "") + "$" + r.name] = addr;
        } else {
          Ref r;
          if (!parse_ref(ref, &r)) break;
          const std::string key = std::string(1, r.kind) + (r.kind == 'F' ? r.module : "") + "$" + r.name;
          // A function's start: G$main$0$0 (no block part).
          const std::vector<std::string> parts = Split(ref, '$');
          if (r.kind != 'L' && fn_by_key.count(key) && parts.size() >= 3 && parts[2].find('_') == std::string::npos)
            starts[key] = addr;
          else
            places.push_back(Place{ref, addr});
        }
        break;
      }
      default: break;
    }
  }

  // Structures, now that every tag is known.
  for (const T& s : structs) {
    CType* st = StructType(s.module, s.tag);
    st->fields.clear();
    size_t at = 0;
    unsigned size = 0;
    while (at < s.body.size() && s.body[at] == '(') {
      const size_t end = closing(s.body, at);
      if (end == std::string::npos) break;
      const std::string f = s.body.substr(at + 1, end - at - 1);
      at = end + 1;
      // {offset}S:S$name$level_block$key(type),Z,0,0
      const size_t close = f.find('}');
      long off;
      if (f.size() < 4 || f[0] != '{' || close == std::string::npos || !ParseInt(f.substr(1, close - 1), &off) ||
          off < 0)
        continue;
      const std::string rest = f.substr(close + 1);
      if (rest.rfind("S:", 0) != 0) continue;
      const size_t open = rest.find('(');
      if (open == std::string::npos) continue;
      const size_t tclose = closing(rest, open);
      if (tclose == std::string::npos) continue;
      std::vector<std::string> p = Split(rest.substr(2, open - 2), '$');
      if (p.size() < 2 || p[1].empty()) continue;
      const CType* ft = ParseType(rest.substr(open, tclose - open + 1), s.module, true);
      if (!ft) continue;
      st->fields.push_back(CField{p[1], unsigned(off), ft});
      size = std::max(size, unsigned(off) + std::max(ft->size, 1u));
    }
    bool all_at_zero = st->fields.size() > 1;
    for (const CField& fl : st->fields)
      if (fl.offset != 0) all_at_zero = false;
    st->kind = all_at_zero ? CType::Union : CType::Struct;
    st->size = size;
  }
  ResolveSizes();

  // Addresses of variables.
  for (const Place& p : places) {
    auto it = refs_.find(p.ref);
    if (it == refs_.end()) continue;
    CVariable& v = variables_[it->second];
    if (v.space == CSpace::Register || v.space == CSpace::Stack || v.space == CSpace::None) continue;
    v.addr = p.addr;
    v.placed = true;
    if (v.space == CSpace::Pdata) pdata_page_ = (p.addr >> 8) & 0xFF;
  }
  // Function ranges and files.
  for (auto& [key, index] : fn_by_key) {
    CFunction& fn = functions_[index];
    auto s = starts.find(key);
    auto e = ends.find(key);
    if (s == starts.end()) continue;
    fn.start = s->second;
    fn.end = e != ends.end() && e->second >= s->second ? e->second : s->second;
    fn.has_range = true;
  }
  by_start_.clear();
  for (const CFunction& fn : functions_)
    if (fn.has_range) by_start_.push_back(&fn);
  std::sort(by_start_.begin(), by_start_.end(),
            [](const CFunction* a, const CFunction* b) { return a->start < b->start; });
  std::sort(lines_.begin(), lines_.end(), [](const LineRec& a, const LineRec& b) {
    return a.addr != b.addr ? a.addr < b.addr : a.line < b.line;
  });
  lines_.erase(std::unique(lines_.begin(), lines_.end(),
                           [](const LineRec& a, const LineRec& b) {
                             return a.addr == b.addr && a.file == b.file && a.line == b.line;
                           }),
               lines_.end());
  std::sort(asm_lines_.begin(), asm_lines_.end(),
            [](const AsmRec& a, const AsmRec& b) { return a.addr != b.addr ? a.addr < b.addr : a.line < b.line; });
  Link();
}

// Sizes of structures and of arrays of them, now that every T: record is
// read: a structure may hold an array of one defined after it. Nesting is
// followed a few levels deep (a structure that holds itself stays short).
void CProgram::ResolveSizes() {
  for (int pass = 0; pass < 8; ++pass) {
    bool changed = false;
    for (CType& t : types_) {
      unsigned size = t.size;
      if (t.kind == CType::Array && t.target) {
        size = unsigned(std::min<unsigned long long>(0xFFFFFFFFull, (unsigned long long)t.count * t.target->size));
      } else if ((t.kind == CType::Struct || t.kind == CType::Union) && !t.fields.empty()) {
        size = 0;
        for (const CField& f : t.fields) size = std::max(size, f.offset + std::max(f.type->size, 1u));
      }
      if (size != t.size) t.size = size, changed = true;
    }
    if (!changed) return;
  }
}

// Ties locals to their functions, tells parameters (declared before the
// body's block: a smaller key than the function's line records), gives
// each function its file.
void CProgram::Link() {
  for (CFunction& fn : functions_) {
    fn.params.clear();
    fn.locals.clear();
    int body_key = -1;
    if (fn.has_range) {
      for (const LineRec& l : lines_)
        if (l.addr >= fn.start && l.addr <= fn.end) {
          if (fn.file.empty()) fn.file = files_[size_t(l.file)];
          if (body_key < 0 || l.key < body_key) body_key = l.key;
        }
    }
    for (CVariable& v : variables_) {
      if (v.scope != CScope::Local || v.function != fn.name) continue;
      if (!v.module.empty() && !fn.module.empty() && v.module != fn.module) continue;
      v.parameter = body_key >= 0 && v.key < body_key && v.level == 1;
      (v.parameter ? fn.params : fn.locals).push_back(&v);
      if (v.space == CSpace::Stack) fn.reentrant = true;
    }
  }
}

int CProgram::FileIndex(const std::string& name) {
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i] == name) return int(i);
  files_.push_back(name);
  return int(files_.size() - 1);
}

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
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 39) continue;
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
      PlaceBits();
      return true;
    }
  listings_.push_back(lst);
  PlaceBits();
  return true;
}

// Bit variables get no L: record; the listing's label gives their address.
void CProgram::PlaceBits() {
  for (CVariable& v : variables_) {
    if (v.placed || v.space != CSpace::Bit || v.scope == CScope::Local) continue;
    auto it = labels_.find("_" + v.name);
    if (it == labels_.end()) continue;
    v.addr = it->second;
    v.placed = true;
  }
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
