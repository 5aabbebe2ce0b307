// The three symbol file formats. Names that are the linker's own (area
// starts and lengths s_X / l_X) or debug records ($ in the name, the line
// symbols with a dot) are not program symbols and are left out.
#include "debug/symfile.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "debug/recordtext.h"

namespace {

using recordtext::Split;

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool is_program_name(const std::string& n) {
  if (n.empty()) return false;
  if (starts_with(n, "s_") || starts_with(n, "l_")) return false;
  return n.find('$') == std::string::npos && n.find('.') == std::string::npos;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

template <typename F>
void each_line(const std::string& text, F f) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    f(line);
  }
}

bool has_ext(const std::string& path, const char* ext) {
  const size_t n = std::strlen(ext);
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
}

// The space of a linker map symbol without a C:/D: prefix, by its area.
Space area_space(const std::string& area, bool code_attr, unsigned addr) {
  if (area == ".ABS.") return addr >= 0x80 && addr <= 0xFF ? Space::Sfr : Space::Unknown;
  if (code_attr) return Space::Code;
  for (const char* p : {"CODE", "CSEG", "HOME", "GSINIT", "GSFINAL", "CONST", "CABS"})
    if (starts_with(area, p)) return Space::Code;
  for (const char* p : {"DSEG", "OSEG", "ISEG", "SSEG", "IABS", "REG_BANK", "BIT_BANK", "BSEG_BYTES"})
    if (starts_with(area, p)) return Space::Data;
  for (const char* p : {"XSEG", "PSEG", "XISEG", "XABS"})
    if (starts_with(area, p)) return Space::XData;
  return Space::Unknown;
}

Space cdb_space(char letter) {
  switch (letter) {
    case 'C': case 'D': return Space::Code;
    case 'E': case 'G': return Space::Data;
    case 'F': case 'P': return Space::XData;
    case 'H': return Space::Bit;
    case 'I': case 'J': return Space::Sfr;
    default: return Space::Unknown;  // registers, stacks: no address of their own
  }
}

// The names SDCC's 8051.h gives the SFRs and their bits: in a .noi, which
// gives no spaces, these are known not to be code labels.
bool is_sfr_name(const std::string& name) {
  static const char* const kNames[] = {
      "P0", "SP", "DPL", "DPH", "PCON", "TCON", "TMOD", "TL0", "TL1", "TH0", "TH1", "P1", "SCON",
      "SBUF", "P2", "IE", "P3", "IP", "PSW", "ACC", "B", "IT0", "IE0", "IT1", "IE1", "TR0", "TF0",
      "TR1", "TF1", "RI", "TI", "RB8", "TB8", "REN", "SM2", "SM1", "SM0", "EX0", "ET0", "EX1",
      "ET1", "ES", "EA", "RXD", "TXD", "INT0", "INT1", "T0", "T1", "WR", "RD", "PX0", "PT0",
      "PX1", "PT1", "PS", "P", "F1", "OV", "RS0", "RS1", "F0", "AC", "CY", "_XPAGE"};
  if (name.size() < 2 || name[0] != '_') return false;
  const std::string n = name.substr(1);
  if (n.size() == 4 && n[0] == 'P' && n[1] >= '0' && n[1] <= '3' && n[2] == '_' && n[3] >= '0' && n[3] <= '7')
    return true;
  for (const char* k : kNames)
    if (n == k) return true;
  return false;
}

}  // namespace

SymFileKind SymFileKindOf(const std::string& path, const std::string& text) {
  if (has_ext(path, ".noi")) return SymFileKind::Noi;
  if (has_ext(path, ".map")) return SymFileKind::Map;
  if (has_ext(path, ".cdb")) return SymFileKind::Cdb;
  SymFileKind kind = SymFileKind::Unknown;
  bool decided = false;
  each_line(text, [&](const std::string& line) {
    if (decided || line.empty()) return;
    decided = true;
    if (starts_with(line, "DEF ")) kind = SymFileKind::Noi;
    else if (line.size() > 2 && line[1] == ':' && std::isupper((unsigned char)line[0])) kind = SymFileKind::Cdb;
    else if (line.find("ASxxxx Linker") != std::string::npos || line.find("Hexadecimal") != std::string::npos)
      kind = SymFileKind::Map;
    else decided = false;  // a heading line: look at the next
  });
  return kind;
}

void ReadNoi(const std::string& text, SymbolTable& symbols) {
  each_line(text, [&](const std::string& line) {
    std::vector<std::string> w = words(line);
    unsigned addr;
    if (w.size() >= 3 && w[0] == "DEF" && is_program_name(w[1]) && recordtext::ParseHex(w[2], &addr))
      symbols.Add(w[1], addr, addr >= 0x80 && addr <= 0xFF && is_sfr_name(w[1]) ? Space::Sfr : Space::Unknown);
  });
}

void ReadMap(const std::string& text, SymbolTable& symbols) {
  std::string area;
  bool code_attr = false;
  each_line(text, [&](const std::string& line) {
    // An area heading: NAME ADDR SIZE = N. bytes (ATTRIBUTES)
    const size_t bytes = line.find(" bytes (");
    if (bytes != std::string::npos && line.find(" = ") != std::string::npos) {
      std::vector<std::string> w = words(line.substr(0, line.find(" = ")));
      if (w.size() >= 3 && w[0] == ".") w.erase(w.begin());
      unsigned start, size;
      if (w.size() >= 3 && recordtext::ParseHex(w[1], &start) && recordtext::ParseHex(w[2], &size)) {
        area = w[0];
        const std::string attrs = line.substr(bytes + 8);
        code_attr = attrs.find("CODE") != std::string::npos;
        // An absolute area's heading gives address 0 wherever its .org put
        // the code (CSEG1 at 0000 for code at 0100): only a relocatable
        // area's heading says where its code lies.
        const bool absolute = attrs.find("ABS") != std::string::npos;
        if (!absolute && area_space(area, code_attr, 0) == Space::Code) symbols.AddCodeArea(start, size);
      }
      return;
    }
    // Symbol lines: [C:|D:] ADDR NAME [MODULE]; the narrow form puts three
    // to a line, split by '|'.
    for (const std::string& part : Split(line, '|')) {
      std::vector<std::string> w = words(part);
      size_t i = 0;
      Space prefix = Space::Unknown;
      bool has_prefix = false;
      if (!w.empty() && (w[0] == "C:" || w[0] == "D:")) {
        prefix = w[0] == "C:" ? Space::Code : Space::XData;
        has_prefix = true;
        ++i;
      }
      unsigned addr;
      if (w.size() < i + 2 || w[i].size() < 4 || !recordtext::ParseHex(w[i], &addr)) continue;
      const std::string& name = w[i + 1];
      if (!is_program_name(name)) continue;
      symbols.Add(name, addr, has_prefix ? prefix : area_space(area, code_attr, addr));
    }
  });
}

void ReadCdb(const std::string& text, SymbolTable& symbols, CLineTable& lines) {
  // Records are linked by scope and name: "G$main", "Fchaser$delay".
  std::map<std::string, Space> spaces;
  std::map<std::string, bool> functions;
  struct Placed {
    std::string key, name;
    unsigned addr;
  };
  std::vector<Placed> placed;
  std::map<std::string, unsigned> ends;

  auto key_of = [](const std::string& ref, std::string* name) {
    std::vector<std::string> p = Split(ref, '$');
    if (p.size() < 2) return std::string();
    *name = p[1];
    return p[0] + "$" + p[1];
  };

  each_line(text, [&](const std::string& line) {
    if (line.size() < 3 || line[1] != ':') return;
    const std::string body = line.substr(2);
    if (line[0] == 'S' || line[0] == 'F') {
      // S:scope$name$level$block(type),SPACE,...
      const size_t open = body.find('(');
      if (open == std::string::npos) return;
      int depth = 0;
      size_t close = open;
      for (; close < body.size(); ++close) {
        if (body[close] == '(') ++depth;
        else if (body[close] == ')' && --depth == 0) break;
      }
      if (close + 2 >= body.size() || body[close + 1] != ',') return;
      std::string name;
      const std::string key = key_of(body.substr(0, open), &name);
      if (key.empty()) return;
      if (line[0] == 'F') functions[key] = true;
      else spaces[key] = cdb_space(body[close + 2]);
      return;
    }
    if (line[0] != 'L') return;
    const size_t colon = body.rfind(':');
    unsigned addr;
    if (colon == std::string::npos || !recordtext::ParseHex(body.substr(colon + 1), &addr)) return;
    const std::string ref = body.substr(0, colon);
    if (starts_with(ref, "C$")) {
      // C$file$line$level_block$n
      std::vector<std::string> p = Split(ref, '$');
      unsigned n;
      if (p.size() < 3 || p[1].empty()) return;
      char* end = nullptr;
      n = unsigned(std::strtoul(p[2].c_str(), &end, 10));
      if (end == p[2].c_str() || *end != '\0' || n == 0) return;
      lines.Add(addr, lines.File(p[1]), n);
      return;
    }
    if (ref[0] == 'X' && (starts_with(ref, "XG$") || starts_with(ref, "XF"))) {
      std::string name;
      const std::string key = key_of(ref.substr(1), &name);
      if (!key.empty()) ends[key] = addr;
      return;
    }
    if (ref[0] == 'G' || ref[0] == 'F') {
      std::string name;
      const std::string key = key_of(ref, &name);
      if (!key.empty() && !name.empty()) placed.push_back(Placed{key, name, addr});
    }
  });

  for (const Placed& p : placed) {
    const std::string name = "_" + p.name;
    auto e = ends.find(p.key);
    if (functions.count(p.key) && e != ends.end()) {
      symbols.AddFunction(name, p.addr, e->second);
      continue;
    }
    auto s = spaces.find(p.key);
    symbols.Add(name, p.addr, s == spaces.end() ? Space::Unknown : s->second);
  }
}
