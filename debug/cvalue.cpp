// Values of the C program model: where a variable lies, its text, its
// members and elements, assignment from text, and names looked up and
// followed in the scope of a frame.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debug/cprogram.h"

namespace {

// Generic pointer tags of SDCC's mcs51 port (the third byte).
constexpr unsigned kTagXdata = 0x00, kTagData = 0x40, kTagPdata = 0x60, kTagCode = 0x80;

int read_byte(const CLocation& loc, unsigned i, MemoryAccess& mem) {
  if (!loc.bytes.empty()) return i < loc.bytes.size() ? mem.Read(MemSpace::Iram, loc.bytes[i]) : -1;
  return mem.Read(loc.space, loc.addr + i);
}

bool write_byte(const CLocation& loc, unsigned i, uint8_t v, MemoryAccess& mem) {
  if (!loc.bytes.empty()) return i < loc.bytes.size() && mem.Write(MemSpace::Iram, loc.bytes[i], v);
  return mem.Write(loc.space, loc.addr + i, v);
}

// The little-endian value of n bytes; false when one cannot be read.
bool read_bytes(const CLocation& loc, unsigned n, MemoryAccess& mem, unsigned long long* out) {
  unsigned long long v = 0;
  for (unsigned i = 0; i < n && i < 8; ++i) {
    const int b = read_byte(loc, i, mem);
    if (b < 0) return false;
    v |= (unsigned long long)(b & 0xFF) << (8 * i);
  }
  *out = v;
  return true;
}

CLocation offset_of(const CLocation& loc, unsigned off) {
  CLocation l = loc;
  if (!l.bytes.empty()) {
    l.bytes.erase(l.bytes.begin(), l.bytes.begin() + std::min<size_t>(off, l.bytes.size()));
    if (l.bytes.empty()) l.valid = false, l.why = "outside its registers";
  } else {
    l.addr += off;
  }
  return l;
}

bool is_scalar(const CType* t) {
  return t && (t->kind == CType::Char || t->kind == CType::Short || t->kind == CType::Int ||
               t->kind == CType::Long || t->kind == CType::Float || t->kind == CType::Bit ||
               t->kind == CType::Pointer);
}

std::string hex(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*x", digits, v);
  return b;
}

std::string char_text(long v) {
  std::string s = std::to_string(v);
  const unsigned c = unsigned(v) & 0xFF;
  const char* esc = nullptr;
  switch (c) {
    case 0: esc = "\\0"; break;
    case '\n': esc = "\\n"; break;
    case '\r': esc = "\\r"; break;
    case '\t': esc = "\\t"; break;
    case '\'': esc = "\\'"; break;
    case '\\': esc = "\\\\"; break;
    default: break;
  }
  if (esc) return s + " '" + esc + "'";
  if (v >= 32 && v < 127) return s + " '" + char(c) + "'";
  return s;
}

// Bytes as a C string literal, "..." after it when there is more.
std::string quoted(const std::vector<int>& bytes, bool more) {
  std::string s = "\"";
  for (const int b : bytes) {
    if (b == '"' || b == '\\') s += '\\', s += char(b);
    else if (b >= 32 && b < 127) s += char(b);
    else s += "\\x" + hex(unsigned(b), 2).substr(2);
  }
  return s + (more ? "\"..." : "\"");
}

// The integer of a scalar (sign-extended), bit-fields taken out.
bool integer_of(const CType* t, const CLocation& loc, MemoryAccess& mem, long long* out) {
  if (t->kind == CType::Bit) {
    const int b = mem.Read(MemSpace::Bit, loc.addr);
    if (b < 0) return false;
    *out = b & 1;
    return true;
  }
  unsigned long long raw;
  if (!read_bytes(loc, t->size, mem, &raw)) return false;
  unsigned bits = 8 * t->size;
  if (t->bit_width > 0) {
    raw = (raw >> t->bit_offset) & ((1ull << t->bit_width) - 1);
    bits = unsigned(t->bit_width);
  }
  long long v = (long long)raw;
  if (!t->is_unsigned && t->kind != CType::Pointer && bits < 64 && (raw >> (bits - 1)) & 1)
    v = (long long)(raw | ~((1ull << bits) - 1));
  *out = v;
  return true;
}

}  // namespace

// A pointer's target: its space and address, or false (an unknown tag).
static bool pointee(const CType* t, unsigned long long raw, unsigned pdata_page, CLocation* out,
                    std::string* space_name) {
  CLocation l;
  l.valid = true;
  CSpace s = t->pointer_space;
  unsigned addr = unsigned(raw & 0xFFFF);
  if (s == CSpace::None) {
    const unsigned tag = unsigned(raw >> 16) & 0xFF;
    switch (tag & 0xE0) {
      case kTagXdata: s = CSpace::Xdata; break;
      case kTagData: s = CSpace::Data; break;
      case kTagPdata: s = CSpace::Pdata; break;
      case kTagCode: s = CSpace::Code; break;
      default: return false;
    }
  }
  switch (s) {
    case CSpace::Code: l.space = MemSpace::Code; break;
    case CSpace::Xdata: l.space = MemSpace::Xdata; break;
    case CSpace::Pdata: l.space = MemSpace::Xdata; addr = (pdata_page << 8) | (addr & 0xFF); break;
    case CSpace::Data: case CSpace::Idata: l.space = MemSpace::Iram; addr &= 0xFF; break;
    default: return false;
  }
  l.addr = addr;
  *out = l;
  // A generic pointer's tag 40 covers data and idata: named by the address.
  if (s == CSpace::Data && t->pointer_space == CSpace::None && addr >= 0x80) s = CSpace::Idata;
  if (space_name) *space_name = CSpaceName(s);
  return true;
}

CObject CProgram::Locate(const CVariable& v, const CFrame& frame, MemoryAccess& mem) const {
  CObject o;
  o.name = v.name;
  o.expression = v.name;
  o.type = v.type;
  CLocation& l = o.loc;
  if (!v.placed) {
    l.why = v.space == CSpace::Register ? "optimised away: no register holds it"
            : v.space == CSpace::Stack  ? "on the external stack, which is not followed"
                                        : "optimised away: it has no address";
    return o;
  }
  l.valid = true;
  l.addr = v.addr;
  switch (v.space) {
    case CSpace::Code: l.space = MemSpace::Code; break;
    case CSpace::Data: case CSpace::Idata: l.space = MemSpace::Iram; break;
    case CSpace::Xdata: l.space = MemSpace::Xdata; break;
    case CSpace::Pdata: l.space = MemSpace::Xdata; break;
    case CSpace::Sfr: l.space = MemSpace::Sfr; break;
    case CSpace::Bit: case CSpace::Sbit: l.space = MemSpace::Bit; break;
    case CSpace::Register: {
      const int bank = RegisterBank(frame, mem);
      for (const std::string& r : v.regs) {
        const int n = r[1] - '0';
        if (frame.outer) {
          if (frame.saved_regs[n] < 0) {
            l.valid = false;
            l.bytes.clear();
            l.why = "in register " + r + ", not live across the call";
            return o;
          }
          l.bytes.push_back(unsigned(frame.saved_regs[n]));
        } else {
          l.bytes.push_back(unsigned(frame.saved_regs[n] >= 0 ? frame.saved_regs[n] : bank * 8 + n));
        }
      }
      l.space = MemSpace::Iram;
      break;
    }
    case CSpace::Stack:
      if (frame.bp < 0) {
        l.valid = false;
        l.why = bp_addr_ < 0 ? "on the stack, and the frame pointer _bp is unknown" : "on the stack, outside its frame here";
        return o;
      }
      l.space = MemSpace::Iram;
      l.addr = unsigned(frame.bp + v.stack_offset) & 0xFF;
      break;
    case CSpace::None:
      l.valid = false;
      l.why = "no place";
      break;
  }
  return o;
}

CValue CProgram::Value(const CObject& o, MemoryAccess& mem) const {
  CValue v;
  const CType* t = o.type;
  if (!t) {
    v.text = "<no type>";
    return v;
  }
  v.type_name = t->Name();
  if (!o.loc.valid) {
    v.text = "<" + (o.loc.why.empty() ? std::string("no place") : o.loc.why) + ">";
    return v;
  }
  const std::string unreadable = "<cannot be read>";
  switch (t->kind) {
    case CType::Char: case CType::Short: case CType::Int: case CType::Long: case CType::Bit: {
      long long n;
      if (!integer_of(t, o.loc, mem, &n)) return v.text = unreadable, v;
      v.text = t->kind == CType::Char && t->bit_width == 0 ? char_text(long(n)) : std::to_string(n);
      v.writable = o.loc.space != MemSpace::Code;
      return v;
    }
    case CType::Float: {
      unsigned long long raw;
      if (!read_bytes(o.loc, 4, mem, &raw)) return v.text = unreadable, v;
      const uint32_t u = uint32_t(raw);
      float f;
      std::memcpy(&f, &u, 4);
      char b[32];
      std::snprintf(b, sizeof b, "%.7g", double(f));
      v.text = b;
      v.writable = o.loc.space != MemSpace::Code;
      return v;
    }
    case CType::Pointer: {
      unsigned long long raw;
      if (!read_bytes(o.loc, t->size, mem, &raw)) return v.text = unreadable, v;
      CLocation target;
      std::string space;
      if (pointee(t, raw, pdata_page_, &target, &space)) {
        const bool one_byte = t->pointer_space == CSpace::Data || t->pointer_space == CSpace::Idata ||
                              t->pointer_space == CSpace::Pdata;
        v.text = hex(unsigned(raw & 0xFFFF), one_byte ? 2 : 4) + " (" + space + ")";
        const CType* pt = t->target;
        v.children = pt && pt->kind != CType::Void && pt->kind != CType::Function ? 1 : 0;
      } else {
        v.text = hex(unsigned(raw), 6);
      }
      v.writable = o.loc.space != MemSpace::Code;
      return v;
    }
    case CType::Array: {
      v.children = t->count;
      v.indexed = true;
      const CType* e = t->target;
      if (e && e->kind == CType::Char && e->bit_width == 0) {
        // As text up to the last byte that is not 0 (as gdb shows a char
        // array): a 0 before it is shown, so a table of bytes that starts
        // with one does not look empty.
        const unsigned shown = t->count < 64 ? t->count : 64;
        std::vector<int> bytes;
        size_t used = 0;
        for (unsigned i = 0; i < shown; ++i) {
          bytes.push_back(read_byte(o.loc, i, mem));
          if (bytes.back() < 0) return v.text = unreadable, v;
          if (bytes.back() != 0) used = i + 1;
        }
        bytes.resize(used);
        v.text = quoted(bytes, used == 64 && t->count > 64);
        return v;
      }
      if (is_scalar(e) && e->kind != CType::Pointer) {
        std::string s = "{";
        for (unsigned i = 0; i < t->count && i < 6; ++i) {
          CObject el{"", "", e, offset_of(o.loc, i * e->size)};
          s += (i ? ", " : "") + Value(el, mem).text;
        }
        v.text = s + (t->count > 6 ? ", ...}" : "}");
      } else {
        v.text = "{...}";
      }
      return v;
    }
    case CType::Struct: case CType::Union:
      v.children = unsigned(t->fields.size());
      v.text = "{...}";
      return v;
    case CType::Function:
      v.text = hex(o.loc.addr, 4) + " (code)";
      return v;
    case CType::Void: case CType::Sfr:
      break;
  }
  v.text = "<no value>";
  return v;
}

std::vector<CObject> CProgram::Children(const CObject& o, MemoryAccess& mem, unsigned start, unsigned count) const {
  std::vector<CObject> out;
  const CType* t = o.type;
  if (!t || !o.loc.valid) return out;
  if (t->kind == CType::Struct || t->kind == CType::Union) {
    for (size_t i = start; i < t->fields.size() && out.size() < count; ++i) {
      const CField& f = t->fields[i];
      out.push_back(CObject{f.name, o.expression + "." + f.name, f.type, offset_of(o.loc, f.offset)});
    }
  } else if (t->kind == CType::Array && t->target) {
    const unsigned es = t->target->size;
    for (unsigned i = start; i < t->count && out.size() < count; ++i) {
      // (Appended, not "[" + ...: GCC 12 warns of a restrict overlap there.)
      std::string idx(1, '[');
      idx.append(std::to_string(i)).push_back(']');
      out.push_back(CObject{idx, o.expression + idx, t->target, offset_of(o.loc, i * es)});
    }
  } else if (t->kind == CType::Pointer && start == 0 && count > 0) {
    unsigned long long raw;
    CLocation target;
    const CType* pt = t->target;
    if (!pt || pt->kind == CType::Void || pt->kind == CType::Function) return out;
    if (!read_bytes(o.loc, t->size, mem, &raw)) return out;
    if (!pointee(t, raw, pdata_page_, &target, nullptr)) {
      target.valid = false;
      target.why = "a generic pointer of unknown space";
    }
    out.push_back(CObject{"*" + o.name, "*" + o.expression, pt, target});
  }
  return out;
}

namespace {

// A number as typed: decimal, 0x hex, 0b binary, 'c', a sign; false when
// the text is none.
bool parse_integer(std::string s, long long* out, bool* was_hex) {
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.pop_back();
  while (!s.empty() && std::isspace((unsigned char)s[0])) s.erase(0, 1);
  *was_hex = false;
  if (s.size() >= 3 && s[0] == '\'' && s.back() == '\'') {
    const std::string in = s.substr(1, s.size() - 2);
    if (in.size() == 1) return *out = (unsigned char)in[0], true;
    if (in.size() == 2 && in[0] == '\\') {
      const char* from = "n0rt\\'";
      const char* to = "\n\0\r\t\\'";
      const char* at = std::strchr(from, in[1]);
      if (at) return *out = (unsigned char)to[at - from], true;
    }
    return false;
  }
  bool neg = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int base = 10;
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) base = 16, i += 2, *was_hex = true;
  else if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'b' || s[i + 1] == 'B')) base = 2, i += 2;
  if (i >= s.size()) return false;
  // A C suffix: U, L.
  size_t end = s.size();
  while (end > i && (s[end - 1] == 'u' || s[end - 1] == 'U' || s[end - 1] == 'l' || s[end - 1] == 'L')) --end;
  unsigned long long v = 0;
  for (size_t k = i; k < end; ++k) {
    const char c = s[k];
    int d = std::isdigit((unsigned char)c) ? c - '0' : std::isxdigit((unsigned char)c) ? std::tolower(c) - 'a' + 10 : 99;
    if (d >= base) return false;
    v = v * unsigned(base) + unsigned(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = neg ? -(long long)v : (long long)v;
  return true;
}

}  // namespace

bool CProgram::SetValue(const CObject& o, const std::string& text, MemoryAccess& mem, std::string* err) const {
  auto fail = [&](const std::string& why) {
    if (err) *err = why;
    return false;
  };
  const CType* t = o.type;
  if (!t) return fail("no type");
  const std::string& what = o.expression.empty() ? o.name : o.expression;
  if (!o.loc.valid) return fail(what + " cannot be set: " + (o.loc.why.empty() ? "it has no place" : o.loc.why));
  if (o.loc.space == MemSpace::Code && o.loc.bytes.empty()) return fail(what + " is in program memory (read only)");
  const std::string tn = t->Name();
  if (t->kind == CType::Float) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(s, &end);
    while (end && *end && std::isspace((unsigned char)*end)) ++end;
    if (end == s || (end && *end) || errno == ERANGE || !std::isfinite(d) || std::fabs(d) > 3.4028235e38)
      return fail("\"" + text + "\" is no float number");
    const float f = float(d);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (unsigned i = 0; i < 4; ++i)
      if (!write_byte(o.loc, i, uint8_t(u >> (8 * i)), mem)) return fail(what + " cannot be written");
    return true;
  }
  if (t->kind == CType::Struct || t->kind == CType::Union || t->kind == CType::Array ||
      t->kind == CType::Function || t->kind == CType::Void)
    return fail("a " + tn + " cannot be set as a whole: set its members");
  long long v;
  bool was_hex;
  std::string number = text;
  if (t->kind == CType::Pointer) {
    // "0x1234 (xdata)": the space word as shown may follow.
    const size_t paren = number.find('(');
    if (paren != std::string::npos) number.resize(paren);
  }
  if (!parse_integer(number, &v, &was_hex)) return fail("\"" + text + "\" is no number");
  if (t->kind == CType::Bit) {
    if (v != 0 && v != 1) return fail("a bit is 0 or 1");
    return mem.Write(MemSpace::Bit, o.loc.addr, uint8_t(v)) ? true : fail(what + " cannot be written");
  }
  const unsigned bits = t->bit_width > 0 ? unsigned(t->bit_width) : 8 * t->size;
  const bool is_unsigned = t->is_unsigned || t->kind == CType::Pointer;
  const long long umax = (long long)((1ull << bits) - 1);
  const long long smin = -(long long)(1ull << (bits - 1)), smax = (long long)((1ull << (bits - 1)) - 1);
  // A hex number stands for the bits: 0xFF is -1 for a signed char.
  const long long lo = is_unsigned ? 0 : smin, hi = is_unsigned || was_hex ? umax : smax;
  if (v < lo || v > hi)
    return fail(text + " is out of range for " + tn + " (" + std::to_string(lo) + " to " +
                std::to_string(is_unsigned ? umax : smax) + ")");
  unsigned long long raw = (unsigned long long)v & (unsigned long long)umax;
  if (t->bit_width > 0) {
    unsigned long long old;
    if (!read_bytes(o.loc, t->size, mem, &old)) return fail(what + " cannot be read");
    const unsigned long long mask = (unsigned long long)umax << t->bit_offset;
    raw = (old & ~mask) | (raw << t->bit_offset);
  }
  for (unsigned i = 0; i < t->size; ++i)
    if (!write_byte(o.loc, i, uint8_t(raw >> (8 * i)), mem)) return fail(what + " cannot be written");
  return true;
}

// ---- Names -------------------------------------------------------------

const CVariable* CProgram::Lookup(const std::string& name, unsigned pc) const {
  const CFunction* fn = FunctionAt(pc);
  auto find = [&](auto same) -> const CVariable* {
    if (fn) {
      for (const CVariable* v : fn->params)
        if (same(v->name)) return v;
      for (const CVariable* v : fn->locals)
        if (same(v->name)) return v;
      for (const CVariable& v : variables_)
        if (v.scope == CScope::File && v.module == fn->module && same(v.name)) return &v;
    }
    for (const CVariable& v : variables_)
      if (v.scope == CScope::Global && same(v.name)) return &v;
    return nullptr;
  };
  std::string n = name;
  if (const CVariable* v = find([&](const std::string& s) { return s == n; })) return v;
  if (n.size() > 1 && n[0] == '_') {
    n = n.substr(1);
    if (const CVariable* v = find([&](const std::string& s) { return s == n; })) return v;
  }
  // As the console's upper case would type it.
  return find([&](const std::string& s) { return strcasecmp(s.c_str(), n.c_str()) == 0; });
}

bool CProgram::Evaluate(const std::string& expr, const CFrame& frame, MemoryAccess& mem, CObject* out,
                        std::string* err) const {
  auto fail = [&](const std::string& why) {
    if (err) *err = why;
    return false;
  };
  size_t i = 0;
  const std::string& s = expr;
  auto skip = [&] {
    while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
  };
  auto ident = [&] {
    std::string id;
    while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_')) id += s[i++];
    return id;
  };
  skip();
  int derefs = 0;
  while (i < s.size() && s[i] == '*') ++derefs, ++i, skip();
  const std::string name = ident();
  if (name.empty()) return fail("\"" + expr + "\": a name is expected (name, name.member, name[3], *name)");
  const CVariable* v = Lookup(name, frame.pc);
  if (!v) {
    // SDCC leaves some functions' locals out of the .cdb; its listing still
    // says where they went.
    const CFunction* fn = FunctionAt(frame.pc);
    if (fn && allocated_.count(fn->module + "$" + fn->name + "$" + name))
      return fail(name + " is a local of " + fn->name + " that the .cdb has no record of (SDCC left it out)");
    return fail("no variable " + name + " here");
  }
  CObject o = Locate(*v, frame, mem);
  for (;;) {
    skip();
    if (i >= s.size()) break;
    std::string member;
    bool arrow = false;
    if (s[i] == '.' || (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '>')) {
      arrow = s[i] == '-';
      i += arrow ? 2 : 1;
      skip();
      member = ident();
      if (member.empty()) return fail("\"" + expr + "\": a member name is expected");
      std::string base = o.expression + ".";
      if (arrow) {
        if (!o.type || o.type->kind != CType::Pointer) return fail(o.expression + " is no pointer");
        base = o.expression + "->";
        std::vector<CObject> c = Children(o, mem, 0, 1);
        if (c.empty()) return fail(o.expression + " cannot be followed");
        o = c[0];
      }
      if (!o.type || (o.type->kind != CType::Struct && o.type->kind != CType::Union))
        return fail(o.expression + " is no structure");
      const CField* f = nullptr;
      for (const CField& fl : o.type->fields)
        if (fl.name == member) f = &fl;
      if (!f) return fail(o.type->Name() + " has no member " + member);
      o = CObject{member, base + member, f->type, offset_of(o.loc, f->offset)};
      continue;
    }
    if (s[i] == '[') {
      ++i;
      skip();
      size_t close = i;
      for (int depth = 1; close < s.size(); ++close) {
        if (s[close] == '[') ++depth;
        if (s[close] == ']' && --depth == 0) break;
      }
      if (close >= s.size()) return fail("\"" + expr + "\": ] is missing");
      // A number, or a variable of the frame that holds one (buf[i]).
      const std::string index = s.substr(i, close - i);
      long long idx;
      bool was_hex;
      if (!parse_integer(index, &idx, &was_hex)) {
        CObject io;
        std::string why;
        if (!Evaluate(index, frame, mem, &io, &why))
          return fail("\"" + expr + "\": the index " + index + ": " + why);
        if (!io.type || !is_scalar(io.type) || io.type->kind == CType::Float || io.type->kind == CType::Pointer ||
            !integer_of(io.type, io.loc, mem, &idx))
          return fail("\"" + expr + "\": the index " + index + " is no integer here");
      }
      if (idx < 0) return fail("\"" + expr + "\": the index " + index + " is " + std::to_string(idx) + ", below 0");
      i = close + 1;
      if (!o.type) return fail("no type");
      if (o.type->kind == CType::Array) {
        if (idx >= (long long)o.type->count)
          return fail(o.expression + " has " + std::to_string(o.type->count) + " elements");
        std::vector<CObject> c = Children(o, mem, unsigned(idx), 1);
        if (c.empty()) return fail(o.expression + " cannot be indexed");
        o = c[0];
      } else if (o.type->kind == CType::Pointer && o.type->target && o.type->target->size > 0) {
        std::vector<CObject> c = Children(o, mem, 0, 1);
        if (c.empty()) return fail(o.expression + " cannot be followed");
        CObject e = c[0];
        e.loc = offset_of(e.loc, unsigned(idx) * o.type->target->size);
        e.name = "[" + std::to_string(idx) + "]";
        e.expression = o.expression + e.name;
        o = e;
      } else {
        return fail(o.expression + " is no array or pointer");
      }
      continue;
    }
    return fail("\"" + expr + "\": only name, .member, ->member, [index] and a leading * are understood");
  }
  for (int d = 0; d < derefs; ++d) {
    if (!o.type || o.type->kind != CType::Pointer) return fail(o.expression + " is no pointer");
    std::vector<CObject> c = Children(o, mem, 0, 1);
    if (c.empty()) return fail(o.expression + " cannot be followed");
    o = c[0];
  }
  if (out) *out = o;
  return true;
}
