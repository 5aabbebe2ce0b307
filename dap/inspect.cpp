// The requests that look at the stopped program (session.h): the call
// stack, the scopes and their variables, evaluate, the memory areas and the
// disassembly.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/symview.h"
#include "core/decoder.h"
#include "core/machine.h"
#include "core/table.h"
#include "dap/session.h"
#include "dap/text.h"
#include "debug/debuginfo.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace((unsigned char)s[a])) ++a;
  while (b > a && std::isspace((unsigned char)s[b - 1])) --b;
  return s.substr(a, b - a);
}

// A number as a user types it: 0x1F, 1Fh, 0b101, 31, -1 or 'A'.
bool parse_number(const std::string& in, long long* out) {
  std::string t = trim(in);
  if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
    *out = (unsigned char)t[1];
    return true;
  }
  bool neg = false;
  if (!t.empty() && t[0] == '-') {
    neg = true;
    t.erase(0, 1);
  }
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.erase(0, 2);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) {
    base = 2;
    t.erase(0, 2);
  } else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) {
    base = 16;
    t.pop_back();
  }
  if (t.empty() || t.size() > 20) return false;
  long long v = 0;
  for (char c : t) {
    const int d = std::isdigit((unsigned char)c) ? c - '0'
                  : std::isxdigit((unsigned char)c) ? std::toupper((unsigned char)c) - 'A' + 10
                                                    : 99;
    if (d >= base) return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFLL) return false;
  }
  *out = neg ? -v : v;
  return true;
}

unsigned bank_base() { return unsigned(RegisterBankOf(IRAM(SFR_PSW))) * 8; }

// The memory areas as memory references: "code", "xdata", "data" (direct
// addresses: 00-7F internal RAM, 80-FF the SFRs, as D I shows area 0),
// "idata" (internal RAM as @Ri reaches it) and "sfr" (80-FF).
struct Area {
  const char* name;
  unsigned lo, hi;  // addresses lo..hi-1
};

bool find_area(const std::string& name, Area* out) {
  const Chip& c = *CurrentChip;
  const Area areas[] = {
      {"code", 0, c.area_size},
      {"xdata", 0, c.area_size},
      {"data", 0, 0x100},
      {"idata", 0, c.internal_indirect ? 0x100u : 0x80u},
      {"sfr", 0x80, 0x100},
  };
  for (const Area& a : areas)
    if (name == a.name) {
      *out = a;
      return true;
    }
  return false;
}

// Where a byte of an area lies for MemoryAccess.
std::pair<MemSpace, unsigned> area_byte(const Area& a, unsigned addr) {
  const std::string n = a.name;
  if (n == "code") return {MemSpace::Code, addr};
  if (n == "xdata") return {MemSpace::Xdata, addr};
  if (n == "sfr" || (n == "data" && addr >= 0x80)) return {MemSpace::Sfr, addr};
  return {MemSpace::Iram, addr};
}

const char* space_name(MemSpace s) {
  switch (s) {
    case MemSpace::Code: return "code";
    case MemSpace::Iram: return "idata";
    case MemSpace::Sfr: return "sfr";
    case MemSpace::Xdata: return "xdata";
    case MemSpace::Bit: return "bit";
  }
  return "";
}

bool space_named(const std::string& n, MemSpace* s) {
  for (MemSpace x : {MemSpace::Code, MemSpace::Iram, MemSpace::Sfr, MemSpace::Xdata, MemSpace::Bit})
    if (n == space_name(x)) {
      *s = x;
      return true;
    }
  return false;
}

// "area" or "area:ADDRESS", or a bare address in program memory (the
// instruction references of frames and breakpoints).
bool parse_reference(const std::string& ref, Area* area, long long* addr) {
  const size_t colon = ref.find(':');
  const std::string name = colon == std::string::npos ? ref : ref.substr(0, colon);
  *addr = 0;
  if (find_area(name, area)) {
    if (colon == std::string::npos) {
      *addr = area->lo;
      return true;
    }
    return parse_number(ref.substr(colon + 1), addr) && *addr >= 0;
  }
  if (colon == std::string::npos && parse_number(ref, addr) && *addr >= 0) return find_area("code", area);
  return false;
}

// The area and the first address that a request's memoryReference and
// offset name.
long long memory_start(const json& a, Area* area) {
  const std::string ref = a.value("memoryReference", std::string());
  long long base;
  if (!parse_reference(ref, area, &base)) throw BadArgs{"no memory '" + ref + "' (code, data, idata, sfr, xdata)"};
  return base + a.value("offset", 0LL);
}

std::string base64(const std::vector<uint8_t>& data) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const unsigned n = unsigned(data[i]) << 16 | (i + 1 < data.size() ? unsigned(data[i + 1]) << 8 : 0) |
                       (i + 2 < data.size() ? data[i + 2] : 0);
    out.push_back(k[(n >> 18) & 63]);
    out.push_back(k[(n >> 12) & 63]);
    out.push_back(i + 1 < data.size() ? k[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < data.size() ? k[n & 63] : '=');
  }
  return out;
}

bool unbase64(const std::string& text, std::vector<uint8_t>* out) {
  unsigned acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++pad;
      continue;
    } else return false;
    if (pad) return false;  // data after the padding
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(uint8_t(acc >> bits));
    }
  }
  return pad <= 2;
}

struct RegisterName {
  const char* name;
  unsigned sfr;  // 0: R0-R7 by the bank, PC and DPTR apart
};

// The registers scope, in the order shown.
const char* const kRegisters[] = {"A", "B", "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "PSW", "SP", "DPTR", "PC"};

// The SFRs of the chip in force, by address.
std::vector<const IRAMPOS*> chip_sfrs() {
  std::vector<const IRAMPOS*> out;
  for (const IRAMPOS* r = IRampos; r->name[0]; ++r) {
    const bool timer2 = std::strstr(r->name, "2") != nullptr;
    if (timer2 && !ChipIs8052()) continue;
    out.push_back(r);
  }
  std::sort(out.begin(), out.end(), [](const IRAMPOS* a, const IRAMPOS* b) { return a->pos < b->pos; });
  return out;
}

}  // namespace

void Session::ForgetStop() {
  writer_ = ~0u;
  frames_known_ = false;
  frames_.clear();
  refs_.clear();
}

int Session::NewRef(VarRef r) {
  refs_[++next_ref_] = std::move(r);
  return next_ref_;
}

const Session::VarRef& Session::Ref(int id) const {
  const auto it = refs_.find(id);
  if (it == refs_.end()) throw BadArgs{"no variables with reference " + std::to_string(id) + " (they are gone once the program runs)"};
  return it->second;
}

const std::vector<CFrame>& Session::Frames() {
  if (frames_known_) return frames_;
  MemoryAccess& mem = MachineMemory();
  frames_ = dbg.program.CallStack(m.PC & 0xFFFF, IRAM(SFR_SP), mem, &dbg.symbols);
  if (frames_.empty()) frames_.push_back(dbg.program.FrameAt(m.PC & 0xFFFF, mem));
  // The innermost frame is exact: its line from the line table where the C
  // model has none.
  CFrame& top = frames_.front();
  top.pc = m.PC & 0xFFFF;
  // Stopped by a write: the line of the instruction that wrote, as an outer
  // frame shows the line of its call, while the write was in the function
  // PC is in (a call's push stops in the function called, at its start).
  unsigned start = 0, last = 0;
  std::string file;
  unsigned line = 0;
  if (writer_ != ~0u && dbg.symbols.FunctionRange(top.pc, &start, &last) && writer_ >= start && writer_ <= last &&
      target_.LineOf(writer_, &file, &line)) {
    top.where = {file, line};
    top.has_line = true;
  }
  if (!top.has_line) {
    if (target_.LineOf(top.pc, &file, &line)) {
      top.where = {file, line};
      top.has_line = true;
    }
  }
  frames_known_ = true;
  return frames_;
}

const CFrame& Session::FrameAtIndex(int i) {
  // The stack may have changed under a reference (PC set from the editor):
  // the frame nearest to the one it was made for.
  const std::vector<CFrame>& frames = Frames();
  return frames[size_t(std::clamp(i, 0, int(frames.size()) - 1))];
}

const CFrame& Session::FrameOf(const json& a) {
  const std::vector<CFrame>& frames = Frames();
  long long id = 1;
  if (a.contains("frameId") && !a["frameId"].is_null()) {
    if (!a["frameId"].is_number_integer()) throw BadArgs{"\"frameId\" must be a number"};
    id = a["frameId"].get<long long>();
  }
  if (id < 1 || id > (long long)frames.size()) throw BadArgs{"no frame " + std::to_string(id)};
  return frames[size_t(id - 1)];
}

std::string Session::SourcePath(const std::string& file) const {
  if (file.empty() || file[0] == '/') return file;
  std::vector<std::string> dirs;
  const std::string& program = target_.Args().program;
  const size_t slash = program.find_last_of('/');
  dirs.push_back(slash == std::string::npos ? "." : program.substr(0, slash));
  dirs.push_back(".");
  char cwd[4096];
  const std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
  for (const std::string& d : dirs) {
    const std::string p = d + "/" + file;
    struct stat st;
    if (stat(p.c_str(), &st) == 0) {
      if (p[0] == '/') return p;
      return here + "/" + (p.compare(0, 2, "./") == 0 ? p.substr(2) : p);
    }
  }
  // A header included from elsewhere: the .cdb gives its name alone, the
  // client's breakpoints may give its whole path.
  const std::string last = file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
  for (const auto& [path, lines] : source_lines_) {
    const size_t at = path.find_last_of("/\\");
    if (path.substr(at == std::string::npos ? 0 : at + 1) == last) return path;
  }
  const std::string p = dirs.front() + "/" + file;
  return p[0] == '/' ? p : here + "/" + p;
}

json Session::SourceOf(const std::string& file) const {
  const std::string path = SourcePath(file);
  const size_t slash = path.find_last_of('/');
  return {{"name", slash == std::string::npos ? path : path.substr(slash + 1)}, {"path", path}};
}

void Session::StackTrace(const json& a, json& body) {
  RequireStopped();
  const std::vector<CFrame>& frames = Frames();
  const long long first = a.value("startFrame", 0LL);
  const long long levels = a.value("levels", 0LL);
  body["stackFrames"] = json::array();
  for (size_t i = size_t(std::max(0LL, first)); i < frames.size(); ++i) {
    if (levels > 0 && (long long)i >= std::max(0LL, first) + levels) break;
    const CFrame& f = frames[i];
    std::string name;
    if (f.fn) {
      name = f.fn->name;
    } else {
      std::string label;
      unsigned start = 0;
      if (dbg.symbols.FunctionAt(f.pc, &label, &start)) {
        if (!dbg.lines.Empty() && label.size() > 1 && label[0] == '_') label.erase(0, 1);
        name = f.pc == start ? label : label + "+" + HexText(f.pc - start, 1);
      } else {
        name = f.label.empty() ? HexText(f.pc, 4) : f.label;
      }
    }
    json frame = {{"id", i + 1}, {"name", name}, {"line", 0}, {"column", 0},
                  {"instructionPointerReference", HexText(f.pc, 4)}};
    CSourceLine asm_line;
    if (f.has_line) {
      frame["source"] = SourceOf(f.where.file);
      frame["line"] = f.where.line;
      frame["column"] = 1;
    } else if (dbg.program.AsmLineAt(f.pc, &asm_line)) {
      frame["source"] = SourceOf(asm_line.file);
      frame["line"] = asm_line.line;
      frame["column"] = 1;
    } else {
      frame["presentationHint"] = "subtle";
      frame["name"] = name + " (" + HexText(f.pc, 4) + ")";
    }
    body["stackFrames"].push_back(std::move(frame));
  }
  body["totalFrames"] = frames.size();
}

void Session::Scopes(const json& a, json& body) {
  RequireStopped();
  const CFrame& f = FrameOf(a);
  const int frame = int(&f - &Frames().front());
  body["scopes"] = json::array();
  if (f.fn)
    body["scopes"].push_back({{"name", "Locals"}, {"presentationHint", "locals"}, {"expensive", false},
                              {"variablesReference", NewRef({VarRef::Locals, frame, {}})}});
  if (!dbg.program.Globals().empty() || !dbg.program.Statics(f.pc).empty())
    body["scopes"].push_back({{"name", "Globals"}, {"expensive", false},
                              {"variablesReference", NewRef({VarRef::Globals, frame, {}})}});
  body["scopes"].push_back({{"name", "Registers"}, {"presentationHint", "registers"}, {"expensive", false},
                            {"variablesReference", NewRef({VarRef::Registers, frame, {}})}});
  body["scopes"].push_back({{"name", "Special Function Registers"}, {"presentationHint", "registers"},
                            {"expensive", false}, {"variablesReference", NewRef({VarRef::Sfrs, frame, {}})}});
}

std::vector<CObject> Session::ObjectsOf(const VarRef& r, unsigned start, unsigned count) {
  MemoryAccess& mem = MachineMemory();
  std::vector<CObject> out;
  const CFrame& f = FrameAtIndex(r.frame);
  auto add = [&](const std::vector<const CVariable*>& vars, bool skip_sfrs) {
    for (const CVariable* v : vars) {
      if (skip_sfrs && (v->space == CSpace::Sfr || v->space == CSpace::Sbit)) continue;  // the SFRs' scope has them
      out.push_back(dbg.program.Locate(*v, f, mem));
    }
  };
  switch (r.kind) {
    case VarRef::Locals: add(dbg.program.Locals(f.pc), false); break;
    case VarRef::Globals:
      add(dbg.program.Statics(f.pc), true);
      add(dbg.program.Globals(), true);
      break;
    case VarRef::Object: out = dbg.program.Children(r.object, mem, start, count); break;
    default: break;
  }
  return out;
}

std::string Session::PlaceValue(const Place& p) {
  MemoryAccess& mem = MachineMemory();
  if (p.is_c) return dbg.program.Value(p.object, mem).text;
  if (p.is_pc) return HexText(m.PC & 0xFFFF, 4);
  unsigned v = 0;
  for (size_t i = 0; i < p.bytes.size(); ++i) {
    const int b = mem.Read(p.bytes[i].first, p.bytes[i].second);
    if (b < 0) return "(no byte there)";
    v |= unsigned(b) << (8 * i);
  }
  if (p.is_bit) return std::to_string(v & 1);
  return HexText(v, int(p.bytes.size()) * 2);
}

bool Session::SetPlace(const Place& p, const std::string& text, std::string* why) {
  MemoryAccess& mem = MachineMemory();
  if (p.is_c) return dbg.program.SetValue(p.object, text, mem, why);
  long long v;
  if (!parse_number(text, &v)) {
    *why = "'" + text + "' is not a number";
    return false;
  }
  const unsigned bits = p.is_bit ? 1 : p.is_pc ? 16 : unsigned(p.bytes.size()) * 8;
  const long long lo = -(1LL << (bits - 1)), hi = (1LL << bits) - 1;
  if (v < lo || v > hi) {
    *why = text + " does not fit in " + (p.is_bit ? std::string("a bit") : std::to_string(bits) + " bits");
    return false;
  }
  const unsigned u = unsigned(v) & unsigned(hi);
  if (p.is_pc) {
    m.PC = u;
    frames_known_ = false;
    return true;
  }
  for (size_t i = 0; i < p.bytes.size(); ++i)
    if (!mem.Write(p.bytes[i].first, p.bytes[i].second, uint8_t(u >> (8 * i)))) {
      *why = std::string("the byte at ") + space_name(p.bytes[i].first) + " " + HexText(p.bytes[i].second, 2) +
             " cannot be written";
      return false;
    }
  target_.Show();
  return true;
}

bool Session::Lookup(const std::string& in, const CFrame& frame, Place* out, std::string* why, bool c) {
  const std::string expr = trim(in);
  *out = Place{};
  out->name = expr;
  if (expr.empty()) {
    *why = "nothing to evaluate";
    return false;
  }
  MemoryAccess& mem = MachineMemory();
  std::string c_error;
  if (c && dbg.program.Evaluate(expr, frame, mem, &out->object, &c_error)) {
    out->is_c = true;
    return true;
  }
  const std::string u = upper(expr);
  // Registers.
  if (u == "PC") {
    out->is_pc = true;
    return true;
  }
  if (u == "DPTR") {
    out->bytes = {{MemSpace::Sfr, SFR_DPL}, {MemSpace::Sfr, SFR_DPH}};
    return true;
  }
  if (u.size() == 2 && u[0] == 'R' && u[1] >= '0' && u[1] <= '7') {
    out->bytes = {{MemSpace::Iram, bank_base() + unsigned(u[1] - '0')}};
    return true;
  }
  if (u == "A") {
    out->bytes = {{MemSpace::Sfr, SFR_ACC}};
    return true;
  }
  for (const IRAMPOS* r = IRampos; r->name[0]; ++r)
    if (u == r->name) {
      out->bytes = {{MemSpace::Sfr, unsigned(r->pos)}};
      return true;
    }
  for (const BITADDRESS* b = BitAddress; b->name[0]; ++b)
    if (u == b->name) {
      out->bytes = {{MemSpace::Bit, unsigned(b->pos)}};
      out->is_bit = true;
      return true;
    }
  // A byte of an area: xdata[0x100], data[0x30], code[0], idata[0x90], sfr[0x90].
  const size_t open = expr.find('[');
  if (open != std::string::npos && expr.back() == ']') {
    Area area;
    long long addr;
    if (find_area(trim(expr.substr(0, open)), &area)) {
      if (!parse_number(expr.substr(open + 1, expr.size() - open - 2), &addr) || addr < area.lo || addr >= area.hi) {
        *why = "no byte " + expr.substr(open) + " in " + area.name;
        return false;
      }
      out->bytes = {area_byte(area, unsigned(addr))};
      return true;
    }
  }
  // A symbol of the linker's map: the byte at its address.
  if (const Symbol* s = dbg.symbols.Find(expr)) {
    switch (s->space) {
      case Space::Data: out->bytes = {{s->addr < 0x80 ? MemSpace::Iram : MemSpace::Sfr, s->addr & 0xFF}}; return true;
      case Space::XData: out->bytes = {{MemSpace::Xdata, s->addr & 0xFFFF}}; return true;
      case Space::Sfr: out->bytes = {{MemSpace::Sfr, s->addr & 0xFF}}; return true;
      case Space::Bit:
        out->bytes = {{MemSpace::Bit, s->addr & 0xFF}};
        out->is_bit = true;
        return true;
      default: break;
    }
  }
  *why = c_error.empty() || c_error == "not yet" ? "no variable, register or symbol '" + expr + "'" : c_error;
  return false;
}

bool Session::LookupIn(const VarRef& r, const std::string& name, Place* out, std::string* why) {
  if (r.kind == VarRef::Registers || r.kind == VarRef::Sfrs) {
    return Lookup(name, FrameAtIndex(r.frame), out, why, false);
  }
  for (const CObject& o : ObjectsOf(r)) {
    if (o.name != name) continue;
    *out = Place{};
    out->is_c = true;
    out->object = o;
    out->name = name;
    return true;
  }
  *why = "no variable '" + name + "' here";
  return false;
}

json Session::ObjectVariable(const CObject& o) {
  const CValue v = dbg.program.Value(o, MachineMemory());
  json j = {{"name", o.name}, {"value", v.text}, {"type", v.type_name}, {"variablesReference", 0}};
  if (!o.expression.empty()) j["evaluateName"] = o.expression;
  if (v.children) {
    j["variablesReference"] = NewRef({VarRef::Object, 0, o});
    if (o.type && o.type->kind == CType::Array) j["indexedVariables"] = v.children;
  }
  if (o.loc.valid && o.loc.bytes.empty() && o.loc.space != MemSpace::Bit)
    j["memoryReference"] = std::string(space_name(o.loc.space)) + ":" + HexText(o.loc.addr, 4);
  return j;
}

json Session::VariablesOf(const VarRef& r, unsigned start, unsigned count) {
  json list = json::array();
  auto reg = [&](const std::string& name, const std::string& memref) {
    Place p;
    std::string why;
    Lookup(name, FrameAtIndex(r.frame), &p, &why, false);
    json j = {{"name", name}, {"value", PlaceValue(p)}, {"variablesReference", 0}, {"evaluateName", name}};
    if (!memref.empty()) j["memoryReference"] = memref;
    list.push_back(std::move(j));
  };
  if (r.kind == VarRef::Registers) {
    for (const char* name : kRegisters) {
      std::string memref;
      const std::string n = name;
      if (n.size() == 2 && n[0] == 'R') memref = "idata:" + HexText(bank_base() + unsigned(n[1] - '0'), 2);
      reg(name, memref);
    }
  } else if (r.kind == VarRef::Sfrs) {
    for (const IRAMPOS* s : chip_sfrs()) reg(s->name, "sfr:" + HexText(unsigned(s->pos), 2));
  } else {
    for (const CObject& o : ObjectsOf(r, start, count)) list.push_back(ObjectVariable(o));
  }
  return list;
}

void Session::Variables(const json& a, json& body) {
  RequireStopped();
  if (!a.contains("variablesReference") || !a["variablesReference"].is_number_integer())
    throw BadArgs{"\"variablesReference\" is missing"};
  const VarRef r = Ref(a["variablesReference"].get<int>());
  const long long start = a.value("start", 0LL), count = a.value("count", 0LL);
  body["variables"] = VariablesOf(r, unsigned(std::max(0LL, start)), count > 0 ? unsigned(count) : ~0u);
}

void Session::SetVariable(const json& a, json& body) {
  RequireStopped();
  if (!a.contains("variablesReference") || !a["variablesReference"].is_number_integer())
    throw BadArgs{"\"variablesReference\" is missing"};
  if (!a.contains("name") || !a["name"].is_string()) throw BadArgs{"\"name\" is missing"};
  if (!a.contains("value") || !a["value"].is_string()) throw BadArgs{"\"value\" is missing"};
  const VarRef r = Ref(a["variablesReference"].get<int>());
  Place p;
  std::string why;
  if (!LookupIn(r, a["name"].get<std::string>(), &p, &why) || !SetPlace(p, a["value"].get<std::string>(), &why))
    throw BadArgs{why};
  body = {{"value", PlaceValue(p)}, {"variablesReference", 0}};
  if (p.is_c) {
    const json v = ObjectVariable(p.object);
    body["value"] = v["value"];
    body["type"] = v["type"];
    body["variablesReference"] = v["variablesReference"];
  }
}

void Session::Evaluate(const json& a, json& body) {
  RequireStopped();
  if (!a.contains("expression") || !a["expression"].is_string()) throw BadArgs{"\"expression\" is missing"};
  Place p;
  std::string why;
  if (!Lookup(a["expression"].get<std::string>(), FrameOf(a), &p, &why)) throw BadArgs{why};
  if (p.is_c) {
    const json v = ObjectVariable(p.object);
    body = {{"result", v["value"]}, {"type", v["type"]}, {"variablesReference", v["variablesReference"]}};
    if (v.contains("memoryReference")) body["memoryReference"] = v["memoryReference"];
    if (v.contains("indexedVariables")) body["indexedVariables"] = v["indexedVariables"];
    return;
  }
  body = {{"result", PlaceValue(p)}, {"variablesReference", 0}};
  if (!p.bytes.empty() && !p.is_bit)
    body["memoryReference"] = std::string(space_name(p.bytes[0].first)) + ":" + HexText(p.bytes[0].second, 2);
}

bool Session::WatchedBytes(const json& a, DataBreakpoint* out, std::string* why) {
  *out = DataBreakpoint{};
  if (a.contains("dataId")) {
    const std::string id = a["dataId"].is_string() ? a["dataId"].get<std::string>() : "";
    const size_t colon = id.find(':');
    MemSpace space;
    if (colon == std::string::npos || !space_named(id.substr(0, colon), &space)) {
      *why = "no data breakpoint can be made of '" + id + "'";
      return false;
    }
    size_t at = colon + 1;
    while (at <= id.size()) {
      size_t comma = id.find(',', at);
      if (comma == std::string::npos) comma = id.size();
      long long addr;
      if (!parse_number(id.substr(at, comma - at), &addr) || addr < 0 || addr > 0xFFFF) {
        *why = "no data breakpoint can be made of '" + id + "'";
        return false;
      }
      out->bytes.push_back({space, unsigned(addr)});
      at = comma + 1;
    }
    out->data_id = id;
    const auto name = data_names_.find(id);
    out->description = name != data_names_.end() ? name->second : id;
    return true;
  }
  if (!launched_) {
    *why = "no program is launched";
    return false;
  }
  const std::string name = a.value("name", std::string());
  Place p;
  bool found;
  if (a.contains("variablesReference") && a["variablesReference"].is_number_integer() &&
      refs_.count(a["variablesReference"].get<int>()))
    found = LookupIn(Ref(a["variablesReference"].get<int>()), name, &p, why);
  else
    found = Lookup(name, FrameOf(a), &p, why);
  if (!found) return false;
  if (p.is_pc) {
    *why = "PC is no byte in memory";
    return false;
  }
  if (p.is_c) {
    const CLocation& loc = p.object.loc;
    if (!loc.valid) {
      *why = loc.why.empty() ? name + " has no place in memory here" : loc.why;
      return false;
    }
    if (!loc.bytes.empty()) {
      for (unsigned b : loc.bytes) p.bytes.push_back({MemSpace::Iram, b});
    } else {
      const unsigned size = std::max(1u, p.object.type ? p.object.type->size : 1u);
      for (unsigned i = 0; i < size && i < 256; ++i) p.bytes.push_back({loc.space, loc.addr + i});
    }
  }
  if (p.bytes.empty() || p.bytes[0].first == MemSpace::Code) {
    *why = name + " is in program memory, which the program does not write";
    return false;
  }
  // One space for all bytes (register variables: internal RAM).
  std::string id = space_name(p.bytes[0].first);
  for (size_t i = 0; i < p.bytes.size(); ++i) id += (i ? "," : ":") + HexText(p.bytes[i].second, 2);
  out->bytes = p.bytes;
  out->data_id = id;
  out->description = name + " (" + std::to_string(p.bytes.size()) + (p.bytes.size() == 1 ? " byte" : " bytes") +
                     " at " + space_name(p.bytes[0].first) + " " + HexText(p.bytes[0].second, 2) + ")";
  data_names_[id] = out->description;
  return true;
}

void Session::ReadMemory(const json& a, json& body) {
  RequireStopped();
  Area area;
  const long long start = memory_start(a, &area);
  if (!a.contains("count") || !a["count"].is_number_integer() || a["count"].get<long long>() < 0)
    throw BadArgs{"\"count\" must be a number of bytes"};
  const long long count = std::min(a["count"].get<long long>(), 0x10000LL);
  body["address"] = HexText(unsigned(std::max(0LL, start)), 4);
  if (start < area.lo || start >= area.hi) {
    body["unreadableBytes"] = count;
    return;
  }
  const long long n = std::min<long long>(count, area.hi - start);
  std::vector<uint8_t> data;
  MemoryAccess& mem = MachineMemory();
  for (long long i = 0; i < n; ++i) {
    const auto at = area_byte(area, unsigned(start + i));
    const int b = mem.Read(at.first, at.second);
    if (b < 0) break;
    data.push_back(uint8_t(b));
  }
  body["data"] = base64(data);
  if ((long long)data.size() < count) body["unreadableBytes"] = count - (long long)data.size();
}

void Session::WriteMemory(const json& a, json& body) {
  RequireStopped();
  Area area;
  const long long start = memory_start(a, &area);
  std::vector<uint8_t> data;
  if (!a.contains("data") || !a["data"].is_string() || !unbase64(a["data"].get<std::string>(), &data))
    throw BadArgs{"\"data\" must be base64"};
  const bool partial = a.value("allowPartial", false);
  const long long fits = start < area.lo || start >= area.hi ? 0 : std::min<long long>((long long)data.size(), area.hi - start);
  if (fits < (long long)data.size() && !partial)
    throw BadArgs{"the bytes do not fit in " + std::string(area.name) + " from " + HexText(unsigned(std::max(0LL, start)), 4)};
  MemoryAccess& mem = MachineMemory();
  long long written = 0;
  for (; written < fits; ++written) {
    const auto at = area_byte(area, unsigned(start + written));
    if (!mem.Write(at.first, at.second, data[size_t(written)])) break;
  }
  if (written < (long long)data.size() && !partial) throw BadArgs{"the memory took only " + std::to_string(written) + " bytes"};
  body["bytesWritten"] = written;
  if (start >= 0) body["offset"] = a.value("offset", 0LL);
  frames_known_ = false;
  target_.Show();
}

void Session::Disassemble(const json& a, json& body) {
  RequireStopped();
  const std::string ref = a.value("memoryReference", std::string());
  Area area;
  long long base;
  if (!parse_reference(ref, &area, &base) || std::string(area.name) != "code")
    throw BadArgs{"no instruction at '" + ref + "'"};
  if (!a.contains("instructionCount") || !a["instructionCount"].is_number_integer() ||
      a["instructionCount"].get<long long>() < 0)
    throw BadArgs{"\"instructionCount\" must be a number"};
  const long long count = std::min(a["instructionCount"].get<long long>(), 10000LL);
  const long long at = base + a.value("offset", 0LL);
  long long skip = a.value("instructionOffset", 0LL);
  const bool symbols = a.value("resolveSymbols", true);
  auto length_at = [](long long pc) {
    const int row = pc >= 0 && pc < RomSize() ? FindRow(unsigned(pc)) : -1;
    return row < 0 ? 1 : Command[row].byte;
  };
  // Going back: the earliest start from which the instructions fall on `at`
  // exactly, so that the lines before it are the ones the program has.
  std::vector<long long> before;
  long long missing = 0;
  if (skip < 0) {
    const long long want = std::min(-skip, 10000LL);
    // lands[a - lo]: the instructions from a fall on `at` exactly.
    const long long lo = std::max(0LL, at - 3 * want);
    std::vector<char> lands(size_t(std::max(0LL, at - lo)), 0);
    for (long long a = at - 1; a >= lo; --a) {
      const long long next = a + length_at(a);
      lands[size_t(a - lo)] = next == at || (next < at && lands[size_t(next - lo)]);
    }
    for (long long a = lo; a < at; ++a) {
      if (!lands[size_t(a - lo)]) continue;
      for (long long q = a; q < at; q += length_at(q)) before.push_back(q);
      break;
    }
    if ((long long)before.size() > want) before.erase(before.begin(), before.end() - want);
    missing = want - (long long)before.size();
    skip = 0;
  }
  // Each slot of the answer: an address, and whether an instruction is
  // there. Before the start of program memory there are only placeholders,
  // so that the instruction at the reference keeps its place.
  std::vector<std::pair<long long, bool>> slots;
  const long long first = before.empty() ? at : before.front();
  for (long long i = 0; i < missing; ++i) slots.push_back({std::max(0LL, first - (missing - i)), false});
  for (long long b : before) slots.push_back({b, true});
  long long p = at;
  for (long long i = 0; i < skip; ++i) p += length_at(p);
  while ((long long)slots.size() < count) {
    slots.push_back({p, true});
    p += length_at(p);
  }
  slots.resize(size_t(count));
  body["instructions"] = json::array();
  for (const auto& [pc, valid] : slots) {
    if (!valid || pc >= RomSize() || pc > 0xFFFF) {
      body["instructions"].push_back({{"address", HexText(unsigned(std::min(pc, 0xFFFFFLL)), 4)},
                                      {"instruction", "??"},
                                      {"presentationHint", "invalid"}});
      continue;
    }
    const unsigned sa = unsigned(pc);
    const int row = FindRow(sa);
    std::string bytes, text;
    const int len = row < 0 ? 1 : Command[row].byte;
    for (int i = 0; i < len; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", MemRead(AREA_ROM, (sa + unsigned(i)) & 0xFFFF));
      if (i) bytes += ' ';
      bytes += b;
    }
    if (row < 0) {
      text = "DB " + bytes + "H";
    } else {
      char t[64];
      GetCommand(row, sa, t);
      text = t;
      if (symbols) {
        const std::string names = OperandNames(row, sa);
        if (!names.empty()) text += "  " + names;
      }
    }
    json ins = {{"address", HexText(sa, 4)}, {"instructionBytes", bytes}, {"instruction", text}};
    if (symbols)
      if (const Symbol* s = dbg.symbols.CodeAt(sa)) ins["symbol"] = s->name;
    if (target_.LineStart(sa)) {
      std::string file;
      unsigned line = 0;
      if (target_.LineOf(sa, &file, &line)) {
        ins["location"] = SourceOf(file);
        ins["line"] = line;
      }
    }
    body["instructions"].push_back(std::move(ins));
  }
}
