// The C program model: reading SDCC's .cdb records into types, functions,
// variables and lines.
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
