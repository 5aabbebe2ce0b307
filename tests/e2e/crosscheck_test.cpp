// sim51 against independent 8051 tools: the U listing and the line
// assembler against the d52 disassembler, and programs (assembled with
// sdas8051 or compiled with SDCC) run to a halt in sim51 and in the s51
// simulator of uCsim, comparing registers and memory afterwards. Each test
// skips when its tools are not installed (fails with SIM51_REQUIRE_TOOLS=1).
//
// The comparisons allow only the ways in which sim51's default chip is meant
// to differ: its own operand text (no radix marks, four-digit targets, its
// SFR and bit name tables), the 11-bit AJMP/ACALL target without the page,
// the parity bit never computed, every @Ri operand in external RAM, and the
// clock (four instruction times differ from the data sheet), which is not
// compared. Every program also runs in sim51 --standard, where nothing may
// differ: internal RAM (its upper half as @Ri reaches it), the registers,
// external RAM, the clock and the bytes sent through the serial port. The
// listing and the line assembler are compared in --standard too, where the
// AJMP/ACALL target is the address jumped to, as d52 writes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Intel HEX of a set of blocks, 16 bytes a record.
std::string IntelHex(const std::vector<std::pair<unsigned, Bytes>>& blocks) {
  std::string out;
  for (const auto& [org, data] : blocks) {
    for (size_t i = 0; i < data.size(); i += 16) {
      size_t n = std::min<size_t>(16, data.size() - i);
      unsigned a = unsigned(org + i);
      unsigned sum = unsigned(n) + (a >> 8) + (a & 0xFF);
      std::string rec = ":";
      rec.append(Hex2(unsigned(n))).append(Hex4(a)).append("00");
      for (size_t k = 0; k < n; ++k) {
        rec += Hex2(data[i + k]);
        sum += data[i + k];
      }
      out += rec + Hex2((0x100 - (sum & 0xFF)) & 0xFF) + "\n";
    }
  }
  return out + ":00000001FF\n";
}

// Runs a shell command in `dir` and returns its standard output.
std::string Shell(const std::string& dir, const std::string& cmd) {
  std::string full = "cd '" + dir + "' && " + cmd + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(full.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Instruction lengths by opcode, from the data sheet (0xA5 counted as one
// byte).
// clang-format off
const char kLength[] =
    "1231121111111111" "3231121111111111" "3211221111111111" "3211221111111111"
    "2223221111111111" "2223221111111111" "2223221111111111" "2221232222222222"
    "2221132222222222" "3221221111111111" "2221112222222222" "2221333333333333"
    "2221121111111111" "2221131122222222" "1211121111111111" "1211121111111111";
// clang-format on

int Length(unsigned op) { return kLength[op] - '0'; }

// ---------------------------------------------------------------------------
// Disassembly

// The register and bit names sim51 shows in instruction text.
const std::map<unsigned, std::string> kSfrNames = {
    {0xE0, "ACC"}, {0xF0, "B"},      {0xD0, "PSW"},    {0x81, "SP"},   {0x83, "DPH"},
    {0x82, "DPL"}, {0x80, "P0"},     {0x90, "P1"},     {0xA0, "P2"},   {0xB0, "P3"},
    {0xB8, "IP"},  {0xA8, "IE"},     {0x89, "TMOD"},   {0x88, "TCON"}, {0xC8, "T2CON"},
    {0x8C, "TH0"}, {0x8A, "TL0"},    {0x8D, "TH1"},    {0x8B, "TL1"},  {0xCD, "TH2"},
    {0xCC, "TL2"}, {0xCB, "RCAP2H"}, {0xCA, "RCAP2L"}, {0x98, "SCON"}, {0x99, "SBUF"}};

const std::map<unsigned, std::string> kBitNames = {
    {0x8F, "TF1"},   {0x8E, "TR1"}, {0x8D, "TF0"},  {0x8C, "TR0"},   {0x8B, "IE1"},  {0x8A, "IT1"},
    {0x89, "IE0"},   {0x88, "IT0"}, {0xCF, "TF2"},  {0xCE, "EXF2"},  {0xCD, "RCLK"}, {0xCC, "TCLK"},
    {0xCB, "EXEN2"}, {0xCA, "TR2"}, {0xC9, "C/T2"}, {0xC8, "C/RL2"}, {0xAF, "EA"},   {0xAD, "ET2"},
    {0xAC, "ES"},    {0xAB, "ET1"}, {0xAA, "EX1"},  {0xA9, "ET0"},   {0xA8, "EX0"},  {0xBD, "PT2"},
    {0xBC, "PS"},    {0xBB, "PT1"}, {0xBA, "PX1"},  {0xB9, "PT0"},   {0xB8, "PX0"},  {0x9F, "SM0"},
    {0x9E, "SM1"},   {0x9D, "SM2"}, {0x9C, "REN"},  {0x9B, "TB8"},   {0x9A, "RB8"},  {0x99, "TI"},
    {0x98, "RI"},    {0xD4, "RS1"}, {0xD3, "RS0"},  {0xD2, "OV"},    {0xD0, "P"},    {0xD5, "F0"},
    {0xD7, "CY"},    {0xD6, "AC"}};

std::string DirectText(unsigned v) {
  auto it = kSfrNames.find(v);
  if (it != kSfrNames.end()) return it->second;
  char b[8];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

std::string BitText(unsigned v) {
  char b[32];
  if (v < 0x80) {
    std::snprintf(b, sizeof b, "%X.%X", 0x20 + v / 8, v % 8);
    return b;
  }
  auto sfr = kSfrNames.find(v & 0xF8);
  if (sfr == kSfrNames.end()) return "";
  std::string t = sfr->second + "." + std::to_string(v % 8);
  auto bit = kBitNames.find(v);
  if (bit != kBitNames.end()) t += "(" + bit->second + ")";
  return t;
}

// One line of d52's listing: address, mnemonic and operands as printed.
struct D52Line {
  unsigned addr = 0;
  std::string mnem;
  std::vector<std::string> ops;
};

// Reads d52's listing (made with -d, so every line ends in a comment with
// its address and bytes).
std::map<unsigned, D52Line> ParseD52(const std::string& text) {
  std::map<unsigned, D52Line> out;
  for (const std::string& raw : Lines(text)) {
    size_t semi = raw.find(';');
    if (semi == std::string::npos || semi == 0) continue;
    std::string code = raw.substr(0, semi);
    std::string comment = raw.substr(semi + 1);
    size_t tab = code.find('\t');
    if (tab == std::string::npos) continue;
    std::istringstream cs(code.substr(tab + 1));
    D52Line l;
    std::string operands;
    cs >> l.mnem >> operands;
    if (l.mnem.empty()) continue;
    std::istringstream ms(comment);
    std::string addr;
    ms >> addr;
    if (addr.size() != 4) continue;
    l.addr = unsigned(std::stoul(addr, nullptr, 16));
    std::string op;
    std::istringstream os(operands);
    while (std::getline(os, op, ',')) l.ops.push_back(op);
    out[l.addr] = l;
  }
  return out;
}

// sim51's U lines: address -> instruction text (from column 26).
std::map<unsigned, std::string> ParseListing(const std::string& out) {
  std::map<unsigned, std::string> m;
  for (const std::string& l : Lines(out)) {
    if (l.size() < 27 || l[4] != ' ' || l[5] != ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(l[0]))) continue;
    std::string text = l.substr(26);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    m[unsigned(std::stoul(l.substr(0, 4), nullptr, 16))] = text;
  }
  return m;
}

// d52's number forms: 0, 7, 3fh, 0c8h.
bool D52Number(const std::string& t, unsigned* v) {
  if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return false;
  char* end = nullptr;
  if (t.back() == 'h') {
    *v = unsigned(std::strtoul(t.c_str(), &end, 16));
    return end == t.c_str() + t.size() - 1;
  }
  *v = unsigned(std::strtoul(t.c_str(), &end, 10));
  return *end == 0;
}

// Turns d52 operand text into values and back into the text sim51 shows for
// them. `bytes` and `bits` are d52's own names, read from a listing of
// every direct address and every bit address.
class D52Reader {
 public:
  std::map<std::string, unsigned> bytes, bits;
  std::string error;
  // d52 writes the AJMP/ACALL target within the page of the next
  // instruction; sim51 does so with --standard, and on the default chip
  // writes the 11-bit field alone.
  bool in_page = false;

  bool Byte(const std::string& t, unsigned* v) const {
    if (D52Number(t, v)) return true;
    auto it = bytes.find(t);
    if (it == bytes.end()) return false;
    *v = it->second;
    return true;
  }

  bool Bit(const std::string& t, unsigned* v) const {
    auto it = bits.find(t);
    if (it != bits.end()) {
      *v = it->second;
      return true;
    }
    size_t dot = t.rfind('.');
    unsigned byte;
    if (dot == std::string::npos || dot + 2 != t.size() || !Byte(t.substr(0, dot), &byte)) {
      return D52Number(t, v);
    }
    unsigned n = unsigned(t[dot + 1] - '0');
    if (n > 7) return false;
    *v = byte < 0x80 ? (byte - 0x20) * 8 + n : byte + n;
    return true;
  }

  // The instruction as sim51 lists it, or, with `typed`, as its line
  // assembler reads it: every operand a number that begins with a digit.
  std::string Render(const D52Line& l, bool typed = false) {
    auto num = [](unsigned v) {
      char b[8];
      std::snprintf(b, sizeof b, "%X", v);
      return std::isalpha(static_cast<unsigned char>(b[0])) ? "0" + std::string(b) : std::string(b);
    };
    static const char* kKeywords[] = {"a",     "c",   "ab",  "dptr", "@dptr", "@a+dptr",
                                      "@a+pc", "@r0", "@r1", "r0",   "r1",    "r2",
                                      "r3",    "r4",  "r5",  "r6",   "r7"};
    const std::string& m = l.mnem;
    bool bitops = m == "setb" || m == "clr" || m == "cpl" || m == "jb" || m == "jnb" ||
                  m == "jbc" || ((m == "anl" || m == "orl") && !l.ops.empty() && l.ops[0] == "c");
    bool movc = m == "mov" && l.ops.size() == 2 && (l.ops[0] == "c" || l.ops[1] == "c");
    std::string text = Upper(m);
    for (size_t i = 0; i < l.ops.size(); ++i) {
      std::string t = l.ops[i], shown;
      bool keyword = false;
      for (const char* k : kKeywords) keyword = keyword || t == k;
      unsigned v = 0;
      if (keyword) {
        shown = Upper(t);
      } else if (t[0] == '#') {
        std::string n = t.substr(1);
        if (n[0] == 'X')
          v = unsigned(std::stoul(n.substr(1), nullptr, 16));
        else if (!D52Number(n, &v))
          error = "immediate " + t;
        char b[8];
        std::snprintf(b, sizeof b, "#%X", v);
        shown = typed ? "#" + num(v) : b;
      } else if (t[0] == 'X') {
        v = unsigned(std::stoul(t.substr(1), nullptr, 16));
        if ((m == "ajmp" || m == "acall") && !in_page) v &= 0x7FF;
        shown = typed ? num(v) : Hex4(v);
      } else if (t[0] == '/') {
        if (!Bit(t.substr(1), &v)) error = "bit " + t;
        shown = "/" + (typed ? num(v) : BitText(v));
      } else if (bitops || movc) {
        if (!Bit(t, &v)) error = "bit " + t;
        shown = typed ? num(v) : BitText(v);
      } else {
        if (!Byte(t, &v)) error = "direct " + t;
        shown = typed ? num(v) : DirectText(v);
      }
      text += (i == 0 ? " " : ",") + shown;
    }
    return text;
  }
};

// The operand bytes tried with every opcode: zero, small values, the edges
// of the relative range, named and unnamed registers and bits.
const uint8_t kOperands[][2] = {{0x00, 0x00}, {0x3F, 0x7F}, {0x80, 0x80}, {0xD7, 0xE3},
                                {0x87, 0xC1}, {0x99, 0xFE}, {0xC8, 0x0A}, {0x2F, 0xFF},
                                {0xE0, 0x81}, {0x7F, 0x01}};

// Every opcode with the operand pairs from 0x0100, three relative targets
// that wrap below address 0 at 0x0000, and every direct address (MOV A,a)
// and every bit address (SETB b) from 0x2000, with d52's listing of them
// and d52's names for every direct and bit address.
struct D52Stream {
  static constexpr unsigned kStream = 0x100, kNames = 0x2000;
  Bytes wrap = {0x80, 0x80, 0x40, 0x80, 0x10, 0x00, 0x80};  // SJMP, JC, JBC at 0
  Bytes stream, names;
  std::vector<unsigned> starts = {0x0000, 0x0002, 0x0004};  // every instruction laid out
  std::map<unsigned, D52Line> d52;
  D52Reader reader;
  std::string dir;

  // The byte at a laid-out address.
  uint8_t At(unsigned a) const {
    if (a < kStream) return wrap[a];
    return a < kNames ? stream[a - kStream] : names[a - kNames];
  }
};

void BuildD52Stream(const std::string& name, D52Stream& s, size_t patterns = std::size(kOperands)) {
  for (unsigned op = 0; op < 256; ++op) {
    for (size_t k = 0; k < patterns; ++k) {
      const uint8_t* p = kOperands[k];
      if (op != 0xA5) s.starts.push_back(s.kStream + unsigned(s.stream.size()));
      s.stream.push_back(uint8_t(op));
      for (int k = 1; k < Length(op); ++k) s.stream.push_back(p[k - 1]);
    }
  }
  for (unsigned v = 0; v < 256; ++v) s.names.insert(s.names.end(), {0xE5, uint8_t(v)});
  for (unsigned v = 0; v < 256; ++v) s.names.insert(s.names.end(), {0xD2, uint8_t(v)});
  ASSERT_LT(s.kStream + s.stream.size(), s.kNames);

  s.dir = ScratchDir(name);
  WriteFile(s.dir + "/PROG.HEX",
            IntelHex({{0, s.wrap}, {s.kStream, s.stream}, {s.kNames, s.names}}));
  Shell(s.dir, "d52 -d -h PROG.HEX >/dev/null");
  s.d52 = ParseD52(ReadFile(s.dir + "/PROG.d52"));
  ASSERT_FALSE(s.d52.empty()) << "no d52 listing in " << s.dir;
  for (unsigned v = 0; v < 256; ++v) {
    auto byte = s.d52.find(s.kNames + 2 * v), bit = s.d52.find(s.kNames + 512 + 2 * v);
    ASSERT_TRUE(byte != s.d52.end() && byte->second.ops.size() == 2) << v;
    ASSERT_TRUE(bit != s.d52.end() && bit->second.ops.size() == 1) << v;
    unsigned n;
    if (!D52Number(byte->second.ops[1], &n)) s.reader.bytes[byte->second.ops[1]] = v;
    if (bit->second.ops[0].find('.') == std::string::npos) s.reader.bits[bit->second.ops[0]] = v;
  }
}

TEST(Crosscheck, DisassemblyAgreesWithD52) {
  REQUIRE_TOOL("d52");
  D52Stream s;
  BuildD52Stream("crosscheck_d52", s);
  if (HasFatalFailure()) return;
  const unsigned kStream = s.kStream, kNames = s.kNames;
  const Bytes& stream = s.stream;
  const std::vector<unsigned>& starts = s.starts;
  std::map<unsigned, D52Line>& d52 = s.d52;
  D52Reader& reader = s.reader;
  const std::string& dir = s.dir;

  std::string script = std::string(kStartN) + "L PROG.HEX\nU 0 6\nU " + Hex4(kStream) + " " +
                       Hex4(unsigned(kStream + stream.size() - 1)) + "\nQUIT\n";
  for (bool standard : {false, true}) {
    SCOPED_TRACE(standard ? "--standard" : "default chip");
    SimRun run = RunSim(script, standard ? std::vector<std::string>{"--standard"} : std::vector<std::string>{},
                        dir, false);
    std::map<unsigned, std::string> sim = ParseListing(run.out);

    // sim51 lists exactly the instructions laid out (so it agrees on every
    // length and skips 0xA5); d52 leaves out some runs of NOP, so its lines
    // are compared where it has them.
    std::vector<unsigned> listed;
    for (const auto& [a, t] : sim) listed.push_back(a);
    for (size_t i = 0; i < std::max(listed.size(), starts.size()); ++i) {
      if (i < listed.size() && i < starts.size() && listed[i] == starts[i]) continue;
      ADD_FAILURE() << "listing leaves the layout at instruction " << i << ": sim51 at "
                    << (i < listed.size() ? Hex4(listed[i]) : "end") << ", laid out at "
                    << (i < starts.size() ? Hex4(starts[i]) : "end");
      break;
    }
    reader.in_page = standard;
    int compared = 0, shown = 0;
    for (unsigned a : starts) {
      auto d = d52.find(a);
      if (d == d52.end()) continue;
      ++compared;
      reader.error.clear();
      std::string want = reader.Render(d->second);
      EXPECT_TRUE(reader.error.empty()) << Hex4(a) << ": d52 operand " << reader.error;
      if (sim[a] != want && shown++ < 40) {
        ADD_FAILURE() << Hex4(a) << ": sim51 '" << sim[a] << "', d52 '" << want << "'";
      }
    }
    EXPECT_EQ(shown, 0) << "instructions that differ";
    EXPECT_GT(compared, int(starts.size()) * 9 / 10);
  }

  // The name tables of the instruction text against d52's names for the
  // same addresses.
  std::map<unsigned, std::string> d52bytes, d52bits;
  for (const auto& [n, v] : reader.bytes) d52bytes[v] = n;
  for (const auto& [n, v] : reader.bits) d52bits[v] = n;
  for (const auto& [v, n] : kSfrNames) EXPECT_EQ(d52bytes[v], Lower(n)) << Hex2(v);
  // d52 writes CP/RL2 and C/T2 without the slash and knows no ET2 and PT2.
  const std::map<std::string, std::string> kAlias = {
      {"C/RL2", "cprl2"}, {"C/T2", "ct2"}, {"ET2", "ie.5"}, {"PT2", "ip.5"}};
  for (const auto& [v, n] : kBitNames) {
    std::string d = d52bits.count(v) ? d52bits[v] : "";
    if (d.empty()) {
      auto it = d52.find(kNames + 512 + 2 * v);
      if (it != d52.end()) d = it->second.ops[0];
    }
    auto alias = kAlias.find(n);
    EXPECT_EQ(d, alias != kAlias.end() ? alias->second : Lower(n)) << Hex2(v);
  }
}

// ---------------------------------------------------------------------------
// Execution

// What a program leaves behind: internal RAM 0x00 to 0xFF (0x80 up are the
// SFRs), internal RAM 0x80 to 0xFF as @Ri reaches it, a stretch of external
// RAM, the clock as sim51 reports it and the bytes sent through the serial
// port.
struct Final {
  Bytes iram = Bytes(256, 0);
  Bytes upper = Bytes(128, 0);
  Bytes xram;
  std::string clock;            // sim51's report
  unsigned long long ticks = 0;  // s51's clock units
  std::string serial;
  bool halted = false;
};

// A program to run: the name of its HEX file, the address it starts at, the
// address of the jump to itself that it ends on, the external RAM it leaves results in, and the
// cells its @Ri operands use (internal RAM in s51, external RAM in sim51).
struct Program {
  std::string name{};
  unsigned start = 0, halt = 0;
  unsigned xlo = 0, xhi = 0;
  std::vector<unsigned> indirect{};
  bool predecoded = false;                   // also run from the pre-decoded list (one bank only)
  std::map<unsigned, std::string> labels{};  // what the external RAM from each address holds
  std::vector<unsigned> sfrs{};              // SFRs compared besides those of kSfrs
  bool standard_only = false;                // a program for the data sheet's chip alone
};

bool HexByte(const std::string& t, unsigned* v) {
  if (t.size() != 2 || !std::isxdigit(static_cast<unsigned char>(t[0])) ||
      !std::isxdigit(static_cast<unsigned char>(t[1])))
    return false;
  *v = unsigned(std::stoul(t, nullptr, 16));
  return true;
}

// The dump rows of s51 ("0xADDR" and eight bytes) for from..to, in order.
void ReadS51Dump(const std::vector<std::string>& lines, size_t& i, unsigned from, unsigned to,
                 Bytes& into, unsigned base) {
  for (; i < lines.size(); ++i) {
    std::istringstream ls(lines[i]);
    std::string a;
    ls >> a;
    if (a.size() < 3 || a.compare(0, 2, "0x") != 0 ||
        a.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
      continue;
    unsigned addr = unsigned(std::stoul(a, nullptr, 16));
    if (addr < from || addr > to) continue;
    unsigned n = std::min(8u, to - addr + 1), v[8];
    bool row = true;
    for (unsigned k = 0; k < n && row; ++k) {
      std::string b;
      row = bool(ls >> b) && HexByte(b, &v[k]);
    }
    if (!row) continue;
    for (unsigned k = 0; k < n; ++k) into[addr + k - base] = uint8_t(v[k]);
    if (addr + n > to) {
      ++i;
      return;
    }
  }
}

// sim51's clock report for a number of clock units.
std::string ClockText(unsigned long long ticks) {
  char b[64];
  std::snprintf(b, sizeof b, "Clock : %g Sec", double(ticks) / 1000000.0);
  return b;
}

Final RunS51(const std::string& dir, const Program& p) {
  Final f;
  f.xram.assign(p.xhi - p.xlo + 1, 0);
  char cmd[512];
  std::snprintf(cmd, sizeof cmd,
                "fill iram 0 0xff 0\nfill xram 0 0xffff 0\npc 0x%x\nbreak 0x%x\nrun\n"
                "di 0 0x7f\nds 0x80 0xff\ndx 0x%x 0x%x\ndi 0x80 0xff\nstate\nquit\n",
                p.start, p.halt, p.xlo, p.xhi);
  WriteFile(dir + "/s51.cmd", cmd);
  std::string out = Shell(dir, "rm -f s51.ser; timeout 20 s51 -q -S out=s51.ser " + p.name + ".hex <s51.cmd");
  WriteFile(dir + "/s51.out", out);
  char stop[64];
  std::snprintf(stop, sizeof stop, "Stop at 0x%06x: (", p.halt);
  f.halted = out.find(stop) != std::string::npos;
  std::vector<std::string> lines = Lines(out);
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("Stop at", 0) != 0) ++i;
  ReadS51Dump(lines, i, 0x00, 0x7F, f.iram, 0);
  ReadS51Dump(lines, i, 0x80, 0xFF, f.iram, 0);
  ReadS51Dump(lines, i, p.xlo, p.xhi, f.xram, p.xlo);
  ReadS51Dump(lines, i, 0x80, 0xFF, f.upper, 0x80);
  // "Total time since last reset= 0.001185980902778 sec (13116 clks)"
  for (; i < lines.size(); ++i) {
    if (lines[i].rfind("Total time since last reset=", 0) != 0) continue;
    size_t at = lines[i].find(" sec (");
    if (at != std::string::npos) f.ticks = std::stoull(lines[i].substr(at + 6));
    break;
  }
  f.serial = ReadFile(dir + "/s51.ser");
  return f;
}

// sim51's D rows: "AAAA:" and up to 16 bytes from column 8.
void ReadSimDump(const std::vector<std::string>& lines, size_t& i, unsigned from, unsigned to,
                 Bytes& into, unsigned base) {
  for (; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() < 5 || l[4] != ':' || !std::all_of(l.begin(), l.begin() + 4, [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c));
        }))
      continue;
    unsigned row = unsigned(std::stoul(l.substr(0, 4), nullptr, 16));
    if (row > to) return;
    for (unsigned k = 0; k < 16; ++k) {
      unsigned a = row + k, col = 8 + 3 * k;
      if (a < from || a > to || col + 2 > l.size() || l[col] == ' ') continue;
      into[a - base] = uint8_t(std::stoul(l.substr(col, 2), nullptr, 16));
    }
  }
}

// Runs `p` in sim51, on the default chip or with --standard; there in the
// build that times the interrupt's hardware call as s51 does (one machine
// cycle; the data sheet, and --standard itself, give it two), so that every
// other cycle must agree.
Final RunSim51(const std::string& dir, const Program& p, bool predecoded, bool standard = false) {
  Final f;
  f.xram.assign(p.xhi - p.xlo + 1, 0);
  std::string script = std::string(kStartN) + "L " + Upper(p.name) + ".HEX\n" +
                       (predecoded ? "COMPILE\n0\n2FFE\n" : "") + "H1 " + Hex4(p.halt) + "\nG" +
                       Hex4(p.start) + (standard ? "+0FFFF" : "+2FFE") +
                       "\n{RUN}{WAIT 100000000}{ESC}\nDI\nD " + Hex4(p.xlo) + " " + Hex4(p.xhi) +
                       "\nREPORT CLOCK\nQUIT\n";
  const std::string name = std::string(standard ? "/sim51-standard" : "/sim51") +
                           (predecoded ? "-predecoded" : "");
  std::vector<std::string> extra;
  if (standard) extra = {"--standard", "--serial-log", dir + name + ".ser"};
  SimRun run = RunSim(script, extra, dir, false, standard ? SIM51_S51TIMING_BIN : SIM51_BIN);
  WriteFile(dir + name + ".out", run.out);
  f.halted = run.out.find("Break Point 1") != std::string::npos;
  std::vector<std::string> lines = Lines(run.out);
  size_t i = 0;
  while (i < lines.size() && lines[i] != ">DI") ++i;
  ReadSimDump(lines, i, 0x00, 0xFF, f.iram, 0);
  if (standard) ReadSimDump(lines, i, 0x180, 0x1FF, f.upper, 0x180);
  while (i < lines.size() && lines[i].rfind(">D ", 0) != 0) ++i;
  ReadSimDump(lines, i, p.xlo, p.xhi, f.xram, p.xlo);
  for (; i < lines.size(); ++i)
    if (lines[i].rfind("Clock : ", 0) == 0) f.clock = lines[i];
  if (standard) f.serial = ReadFile(dir + name + ".ser");
  return f;
}

TEST(Crosscheck, LineAssemblerAgreesWithD52) {
  REQUIRE_TOOL("d52");
  // d52's text of every opcode with the first four operand pairs, typed
  // into sim51's line assembler at its address, must give back the original
  // bytes (all operands typed as numbers), on either chip.
  D52Stream s;
  BuildD52Stream("crosscheck_asm", s, 4);
  if (HasFatalFailure()) return;
  struct Block {
    unsigned from, to;
  } const blocks[] = {{0, unsigned(s.wrap.size())},
                      {s.kStream, s.kStream + unsigned(s.stream.size())}};
  for (bool standard : {false, true}) {
    SCOPED_TRACE(standard ? "--standard" : "default chip");
    s.reader.in_page = standard;
    std::string script = std::string(kStartN);
    std::map<unsigned, std::string> typed;
    for (const Block& b : blocks) {
      script += "A " + Hex4(b.from) + "\n";
      for (unsigned a = b.from; a < b.to;) {
        uint8_t op = s.At(a);
        auto d = s.d52.find(a);
        std::string line;
        if (op == 0xA5)
          line = "DB 0A5";
        else if (d != s.d52.end())
          line = s.reader.Render(d->second, true);
        else if (op == 0x00)
          line = "NOP";  // d52 leaves out runs of 00 and FF
        else if (op == 0xFF)
          line = "MOV R7,A";
        ASSERT_FALSE(line.empty()) << Hex4(a) << ": no d52 line";
        typed[a] = line;
        script += line + "\n";
        a += op == 0xA5 ? 1 : unsigned(Length(op));
      }
      script += "\n";
    }
    for (const Block& b : blocks) script += "DP " + Hex4(b.from) + " " + Hex4(b.to - 1) + "\n";
    script += "QUIT\n";
    SimRun run = RunSim(script, standard ? std::vector<std::string>{"--standard"} : std::vector<std::string>{},
                        s.dir, false);
    const std::string out = s.dir + (standard ? "/sim51-standard.out" : "/sim51.out");
    WriteFile(out, run.out);

    std::vector<std::string> lines = Lines(run.out);
    Bytes rom(0x3000, 0);
    size_t i = 0;
    while (i < lines.size() && lines[i].rfind(">DP ", 0) != 0) ++i;
    for (const Block& b : blocks) ReadSimDump(lines, i, b.from, b.to - 1, rom, 0);
    int shown = 0;
    for (const auto& [a, line] : typed) {
      uint8_t op = s.At(a);
      int n = op == 0xA5 ? 1 : Length(op);
      std::string want, got;
      for (int k = 0; k < n; ++k) {
        want.append(" ").append(Hex2(s.At(a + unsigned(k))));
        got.append(" ").append(Hex2(rom[a + unsigned(k)]));
      }
      if (want != got && shown++ < 40)
        ADD_FAILURE() << Hex4(a) << " '" << line << "': sim51" << got << ", original" << want;
    }
    EXPECT_EQ(shown, 0) << "lines assembled differently, run kept in " << out;
    EXPECT_EQ(run.out.find("Error Code"), std::string::npos) << "refused lines, see " << out;
  }
}

// Assembles `source` with sdas8051 and links it at its absolute addresses.
bool Assemble(const std::string& dir, const std::string& name, const std::string& source) {
  WriteFile(dir + "/" + name + ".asm", source);
  Shell(dir, "sdas8051 -los " + name + ".asm && sdld -i " + name + ".ihx " + name +
                 ".rel >/dev/null && mv " + name + ".ihx " + name + ".hex");
  return !ReadFile(dir + "/" + name + ".hex").empty();
}

// The address of `label` from the assembler's listing ("  0002A0 80 FE ... halt:").
unsigned LabelAddress(const std::string& dir, const std::string& name, const std::string& label) {
  for (const std::string& l : Lines(ReadFile(dir + "/" + name + ".lst"))) {
    size_t at = l.find(label + ":");
    if (at == std::string::npos || (at > 0 && l[at - 1] != '\t' && l[at - 1] != ' ')) continue;
    std::istringstream ls(l);
    std::string a;
    ls >> a;
    return unsigned(std::stoul(a, nullptr, 16));
  }
  return 0;
}

// The SFRs compared: ACC, B, PSW (without P), SP, DPL, DPH.
const unsigned kSfrs[] = {0xE0, 0xF0, 0xD0, 0x81, 0x82, 0x83};

// Shows the bytes of a serial stream as hex.
std::string HexBytes(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out.append(" ").append(Hex2(c));
  return out.empty() ? " (none)" : out;
}

// Runs `p` in both simulators. On the default chip every difference is
// reported but those the memory model makes: the cells in p.indirect are
// compared internal RAM of s51 against external RAM of sim51 and the other
// way round. With --standard every difference is reported.
void Compare(const std::string& dir, const Program& p) {
  Final s51 = RunS51(dir, p);
  ASSERT_TRUE(s51.halted) << p.name << ": s51 did not reach " << Hex4(p.halt) << ", see " << dir;
  std::vector<unsigned> sfrs(std::begin(kSfrs), std::end(kSfrs));
  sfrs.insert(sfrs.end(), p.sfrs.begin(), p.sfrs.end());
  for (bool standard : {false, true}) {
    if (!standard && p.standard_only) continue;
    for (bool predecoded : {false, true}) {
      if (predecoded && !p.predecoded) continue;
      const std::string path = std::string(standard ? " (standard)" : "") + (predecoded ? " (pre-decoded)" : "");
      Final sim = RunSim51(dir, p, predecoded, standard);
      ASSERT_TRUE(sim.halted) << p.name << path << ": sim51 did not reach " << Hex4(p.halt)
                              << ", see " << dir;
      auto indirect = [&](unsigned a) {
        if (standard) return false;
        for (unsigned x : p.indirect)
          if (x == a) return true;
        return false;
      };
      int shown = 0;
      auto check = [&](const char* what, unsigned a, unsigned want, unsigned got) {
        if (want != got && shown++ < 40) {
          std::string label;
          auto it = p.labels.upper_bound(a);
          if (what[0] == 'x' && it != p.labels.begin()) label = " (" + std::prev(it)->second + ")";
          ADD_FAILURE() << p.name << path << " " << what << " " << Hex4(a) << label << ": s51 "
                        << Hex2(want) << ", sim51 " << Hex2(got);
        }
      };
      for (unsigned a = 0; a < 0x80; ++a) {
        unsigned x = a - p.xlo;
        bool swap = indirect(a) && a >= p.xlo && a <= p.xhi;
        check("iram", a, s51.iram[a], swap ? sim.xram[x] : sim.iram[a]);
        if (swap) check("xram", a, s51.xram[x], sim.iram[a]);
      }
      for (unsigned r : sfrs) {
        unsigned mask = r == 0xD0 && !standard ? 0xFE : 0xFF;
        check("sfr", r, s51.iram[r] & mask, sim.iram[r] & mask);
      }
      for (unsigned a = p.xlo; a <= p.xhi; ++a) {
        if (!(indirect(a) && a < 0x80)) check("xram", a, s51.xram[a - p.xlo], sim.xram[a - p.xlo]);
      }
      if (standard) {
        for (unsigned a = 0x80; a < 0x100; ++a) check("upper iram", a, s51.upper[a - 0x80], sim.upper[a - 0x80]);
        EXPECT_EQ(sim.clock, ClockText(s51.ticks)) << p.name << path << ": the clocks differ";
        EXPECT_EQ(HexBytes(sim.serial), HexBytes(s51.serial)) << p.name << path << ": the serial output differs";
      }
      EXPECT_EQ(shown, 0) << p.name << path << ": bytes that differ, runs kept in " << dir;
    }
  }
}

// Program memory that no record filled: a HEX file with MOV A,#5A at 0100
// and two bytes at 0180, run from 0100 to 0110 over the bytes after it.
// s51 (-t 8052) reads FF there, as an erased EPROM does, so the run meets
// MOV R7,A; sim51 --standard must show the same bytes and end with R7 5A.
// The default chip keeps 00 there: NOPs, R7 left 0.
TEST(Crosscheck, UnwrittenProgramMemoryAgreesWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  const std::string dir = ScratchDir("crosscheck_erased");
  ASSERT_TRUE(Assemble(dir, "erased",
                       "\t.area CODE (ABS)\n\t.org 0x100\n\tmov a,#0x5a\n\t.org 0x180\n\t.db 0x12,0x34\n"))
      << dir;
  constexpr unsigned kTop = 0x1FF;
  WriteFile(dir + "/s51.cmd", "fill iram 0 0xff 0\npc 0x100\nbreak 0x110\nrun\ndch 0 0x1ff\ndi 0 0x7f\nquit\n");
  const std::string out = Shell(dir, "timeout 20 s51 -q -t 8052 erased.hex <s51.cmd");
  WriteFile(dir + "/s51.out", out);
  ASSERT_NE(out.find("Stop at 0x000110"), std::string::npos) << "s51 did not stop at 0110, see " << dir;
  std::vector<std::string> lines = Lines(out);
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("Stop at", 0) != 0) ++i;
  Bytes s51_rom(kTop + 1, 0x55), s51_iram(0x80, 0x55);
  ReadS51Dump(lines, i, 0, kTop, s51_rom, 0);
  ReadS51Dump(lines, i, 0, 0x7F, s51_iram, 0);
  // What the data sheet's chip must show: s51's bytes, FF but where loaded.
  for (unsigned a = 0; a <= kTop; ++a) {
    const unsigned loaded = a == 0x100 ? 0x74 : a == 0x101 ? 0x5A : a == 0x180 ? 0x12 : a == 0x181 ? 0x34 : 0xFF;
    ASSERT_EQ(s51_rom[a], loaded) << "s51 at " << Hex4(a) << ", see " << dir;
  }
  ASSERT_EQ(s51_iram[7], 0x5A) << "s51's R7, see " << dir;

  for (bool standard : {true, false}) {
    SCOPED_TRACE(standard ? "--standard" : "default chip");
    SimRun run = RunSim(std::string(kStartN) + "L ERASED.HEX\nH1 0110\nG0100\n{RUN}{WAIT 1000}{ESC}\nDP 0 1FF\nDI\nQUIT\n",
                        standard ? std::vector<std::string>{"--standard"} : std::vector<std::string>{}, dir, false);
    WriteFile(dir + (standard ? "/sim51-standard.out" : "/sim51.out"), run.out);
    ASSERT_NE(run.out.find("Break Point 1"), std::string::npos) << "sim51 did not stop at 0110, see " << dir;
    std::vector<std::string> sl = Lines(run.out);
    size_t j = 0;
    while (j < sl.size() && sl[j] != ">DP 0 1FF") ++j;
    Bytes rom(kTop + 1, 0x55), iram(0x100, 0x55);
    ReadSimDump(sl, j, 0, kTop, rom, 0);
    while (j < sl.size() && sl[j] != ">DI") ++j;
    ReadSimDump(sl, j, 0, 0xFF, iram, 0);
    int shown = 0;
    for (unsigned a = 0; a <= kTop; ++a) {
      const unsigned want = standard || s51_rom[a] != 0xFF ? s51_rom[a] : 0x00;
      if (rom[a] != want && shown++ < 20)
        ADD_FAILURE() << "ROM " << Hex4(a) << ": sim51 " << Hex2(rom[a]) << ", want " << Hex2(want);
    }
    EXPECT_EQ(iram[7], standard ? 0x5A : 0x00) << "R7, see " << dir;
  }
}

// The operand values of the arithmetic sweep: nibble and byte edges, BCD
// digits and non-digits, signed edges.
const uint8_t kValues[] = {0x00, 0x01, 0x06, 0x09, 0x0A, 0x0F, 0x10, 0x3F,
                           0x40, 0x7F, 0x80, 0x81, 0x99, 0x9F, 0xF0, 0xFF};

// One loop over the case table: for each (a, s, psw) case, A = a, B = s,
// R3 = s, byte 0x40 = s, PSW = psw, then `op`; the result A, B when
// `keep_b`, and PSW without P go to external RAM.
std::string SweepLoop(int n, const std::string& op, bool keep_b) {
  std::string l = "L" + std::to_string(n);
  std::string s = "\tmov dptr,#cases\n\tmov r6,#2\n\tmov r7,#0\n" + l +
                  ":\n"
                  "\tclr a\n\tmovc a,@a+dptr\n\tmov r2,a\n\tinc dptr\n"
                  "\tclr a\n\tmovc a,@a+dptr\n\tmov r3,a\n\tinc dptr\n"
                  "\tclr a\n\tmovc a,@a+dptr\n\tmov r4,a\n\tinc dptr\n"
                  "\tpush dpl\n\tpush dph\n\tmov dpl,0x30\n\tmov dph,0x31\n"
                  "\tmov 0x40,r3\n\tmov b,r3\n\tmov a,r2\n\tmov psw,r4\n" +
                  op + "\tmovx @dptr,a\n\tinc dptr\n";
  if (keep_b) s += "\tmov a,b\n\tmovx @dptr,a\n\tinc dptr\n";
  s += "\tmov a,psw\n\tanl a,#0xfe\n\tmovx @dptr,a\n\tinc dptr\n"
       "\tmov 0x30,dpl\n\tmov 0x31,dph\n\tpop dph\n\tpop dpl\n"
       "\tdjnz r7," +
       l + "\n\tdjnz r6," + l + "\n";
  return s;
}

struct SweepOp {
  const char* text;
  bool keep_b;
};

// Runs every op over the case table in one program.
void Sweep(const std::string& name, const std::vector<SweepOp>& ops) {
  std::string src = "\t.area CODE (ABS)\n\t.org 0\n\tmov sp,#0x50\n\tmov 0x30,#0\n\tmov 0x31,#0\n";
  unsigned out = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    src += SweepLoop(int(i), ops[i].text, ops[i].keep_b);
    out += 512 * (ops[i].keep_b ? 3 : 2);
  }
  ASSERT_LE(out, 0x2FFFu);
  src += "halt:\tsjmp halt\ncases:\n";
  // Every pair of values, with the flags clear and with CY, AC and OV set
  // (and F0, which no instruction here touches).
  for (int psw : {0x00, 0xE4}) {
    for (uint8_t a : kValues) {
      for (uint8_t s : kValues) {
        char line[64];
        std::snprintf(line, sizeof line, "\t.db 0x%02x,0x%02x,0x%02x\n", a, s, psw);
        src += line;
      }
    }
  }
  std::string dir = ScratchDir("crosscheck_" + name);
  ASSERT_TRUE(Assemble(dir, name, src)) << dir;
  Program p{
      .name = name, .halt = LabelAddress(dir, name, "halt"), .xhi = out - 1, .predecoded = true};
  ASSERT_NE(p.halt, 0u);
  Compare(dir, p);
}

TEST(Crosscheck, AdditionAndSubtractionAgreeWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  Sweep("addsub", {{"\tadd a,r3\n", false},
                   {"\tadd a,0x40\n", false},
                   {"\taddc a,r3\n", false},
                   {"\taddc a,0x40\n", false},
                   {"\tsubb a,r3\n", false},
                   {"\tsubb a,0x40\n", false}});
}

TEST(Crosscheck, DecimalAdjustMultiplyDivideAgreeWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  Sweep("damuldiv", {{"\tadd a,r3\n\tda a\n", false},
                     {"\taddc a,0x40\n\tda a\n", false},
                     {"\tda a\n", false},
                     {"\tmul ab\n", true},
                     {"\tdiv ab\n", true}});
}

// Logic, rotates, increments, bit operations, every kind of jump, calls
// and the stack, code tables, exchanges, register banks and external RAM
// through DPTR, with marks and flags put into external RAM from 0x200.
const char kMisc[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x40
; put: A to the result stream at DPTR
put:	movx @dptr,a
	inc dptr
	ret
; putpsw: PSW without P to the result stream
putpsw:	push acc
	mov a,psw
	anl a,#0xfe
	acall put
	pop acc
	ret
main:	mov sp,#0x60
	mov dptr,#0x0200
; logic and rotates
	mov a,#0x5a
	anl a,#0x0f
	acall put
	mov r2,#0x3c
	mov a,#0xa4
	orl a,r2
	acall put
	mov 0x50,#0x99
	xrl a,0x50
	acall put
	mov a,#0xf0
	anl 0x50,a
	orl 0x50,#0x03
	xrl 0x50,#0xff
	mov a,#0x0f
	orl 0x50,a
	xrl 0x50,a
	mov a,0x50
	acall put
	anl a,r2
	acall put
	orl a,0x50
	xrl a,r2
	anl a,0x50
	acall put
	xrl a,#0x5a
	orl a,#0x81
	acall put
	cpl a
	acall put
	clr a
	acall put
	mov a,#0x81
	rl a
	acall put
	rr a
	rr a
	acall put
	setb c
	mov a,#0x80
	rlc a
	acall put
	acall putpsw
	rlc a
	acall put
	acall putpsw
	clr c
	mov a,#0x01
	rrc a
	acall put
	acall putpsw
	rrc a
	acall put
	acall putpsw
	mov a,#0x3c
	swap a
	acall put
; increment and decrement
	mov a,#0xff
	inc a
	acall put
	dec a
	acall put
	mov r5,#0
	dec r5
	mov a,r5
	acall put
	inc r5
	inc r5
	mov a,r5
	acall put
	mov 0x51,#0x7f
	inc 0x51
	dec 0x51
	dec 0x51
	mov a,0x51
	acall put
	push dpl
	push dph
	mov dptr,#0x12ff
	inc dptr
	mov 0x52,dpl
	mov 0x53,dph
	mov dptr,#0xffff
	inc dptr
	mov 0x54,dpl
	mov 0x55,dph
	pop dph
	pop dpl
; bits
	mov 0x20,#0
	mov 0x2f,#0
	setb 0x00
	setb 0x07
	setb 0x7f
	cpl 0x01
	cpl 0x00
	clr 0x7f
	setb 0x7e
	mov b,#0
	setb 0xf3
	cpl 0xf0
	cpl 0xf0
	cpl 0xf7
	mov a,#0
	setb 0xe7
	acall put
	mov a,b
	acall put
	clr c
	mov c,0x07
	mov 0x10,c
	setb c
	anl c,0x01
	mov 0x11,c
	anl c,/0x01
	mov 0x12,c
	clr c
	orl c,0x00
	mov 0x13,c
	orl c,/0x00
	mov 0x14,c
	cpl c
	mov 0x15,c
	setb c
	mov 0xd5,c
	acall putpsw
	clr 0xd5
	cpl c
	acall putpsw
	mov a,0x22
	acall put
; conditional jumps: each puts its mark only when it falls through
	mov a,#0
	jz j1
	mov a,#0x01
	acall put
j1:	mov a,#0x11
	acall put
	jnz j2
	mov a,#0x22
	acall put
j2:	setb c
	jc j3
	mov a,#0x33
	acall put
j3:	jnc j4
	mov a,#0x44
	acall put
j4:	jb 0x07,j5
	mov a,#0x55
	acall put
j5:	jnb 0x07,j6
	mov a,#0x66
	acall put
j6:	jbc 0x07,j7
	mov a,#0x77
	acall put
j7:	jbc 0x07,j8
	mov a,#0x88
	acall put
j8:	mov a,0x20
	acall put
	clr a
	jz j9
	acall put
j9:	clr c
	jnc j10
	acall put
j10:	jnb 0x07,j11
	acall put
j11:
; compare and jump
	mov a,#0x10
	setb c
	cjne a,#0x20,c1
	sjmp c1x
c1:	acall putpsw
c1x:	setb c
	cjne a,#0x10,c2
	acall putpsw
c2:	mov 0x56,#0x05
	cjne a,0x56,c3
	mov a,#0xee
	acall put
c3:	acall putpsw
	mov 0x56,#0x10
	cjne a,0x56,c3x
	acall putpsw
c3x:	mov r3,#0x80
	cjne r3,#0x7f,c4
	mov a,#0xdd
	acall put
c4:	acall putpsw
	mov r3,#0x7f
	cjne r3,#0x80,c5
	mov a,#0xcc
	acall put
c5:	acall putpsw
	mov a,#0xff
	cjne a,#0x00,c6
	acall put
c6:	acall putpsw
; decrement and jump
	mov r4,#5
	mov a,#0
d1:	add a,#3
	djnz r4,d1
	acall put
	mov 0x57,#0
	mov a,#0
	mov r6,#0
d2:	add a,#7
	inc r6
	djnz 0x57,d2
	acall put
	mov a,r6
	acall put
	mov r4,#1
	djnz r4,d3
	mov a,#0xbb
	acall put
d3:	mov a,r4
	acall put
; unconditional jumps
	ljmp l1
	mov a,#0x99
	acall put
l1:	ajmp l2
	mov a,#0x98
	acall put
l2:	sjmp l3
	mov a,#0x97
	acall put
l3:	push dpl
	push dph
	mov dptr,#jtab
	mov a,#4
	jmp @a+dptr
jtab:	sjmp jt0
	sjmp jt1
	sjmp jt2
jt0:	mov r7,#0xa0
	sjmp jtx
jt1:	mov r7,#0xa1
	sjmp jtx
jt2:	mov r7,#0xa2
jtx:	pop dph
	pop dpl
	mov a,r7
	acall put
; code tables
	push dpl
	push dph
	mov dptr,#ctab
	mov a,#3
	movc a,@a+dptr
	mov 0x58,a
	mov dptr,#ctab-0xfd
	mov a,#0xff
	movc a,@a+dptr
	mov 0x59,a
	pop dph
	pop dpl
	mov a,#2
	movc a,@a+pc
	sjmp pcx
	.db 0x11,0x22,0x33
pcx:	acall put
; calls and the stack
	mov a,sp
	acall put
	lcall sub1
	mov a,sp
	acall put
	mov 0x5a,#0x42
	push 0x5a
	push acc
	push b
	mov a,0x61
	acall put
	mov a,0x62
	acall put
	pop 0x5b
	pop 0x5c
	pop 0x5d
	mov a,sp
	acall put
; exchanges
	mov a,#0x12
	mov r6,#0x34
	xch a,r6
	acall put
	mov a,r6
	acall put
	mov 0x5e,#0x56
	xch a,0x5e
	acall put
	mov a,0x5e
	acall put
; @R0 on the cell 0x7F, given the same value in internal and external RAM
	mov r0,#0x7f
	mov 0x7f,#0xab
	push dpl
	push dph
	mov dptr,#0x007f
	mov a,#0xab
	movx @dptr,a
	pop dph
	pop dpl
	mov a,#0x35
	xchd a,@r0
	acall put
	mov a,@r0
	acall put
	mov a,#0x66
	xch a,@r0
	acall put
	add a,@r0
	acall put
	inc @r0
	cjne @r0,#0x67,i1
	mov a,#0x77
	acall put
i1:	acall putpsw
; register banks
	mov psw,#0x10
	mov r0,#0xb2
	mov r7,#0xb7
	mov psw,#0x08
	mov r3,#0x1b
	mov a,r3
	mov psw,#0x18
	xch a,r7
	mov psw,#0
	acall put
; external RAM through DPTR
	push dpl
	push dph
	mov dptr,#0x0300
	mov a,#0xc3
	movx @dptr,a
	inc dptr
	cpl a
	movx @dptr,a
	mov dptr,#0x0300
	movx a,@dptr
	mov r2,a
	inc dptr
	movx a,@dptr
	pop dph
	pop dpl
	add a,r2
	acall put
; direct and register moves
	mov 0x5f,0x50
	mov r2,0x5f
	mov 0x4f,r2
	mov a,#0x44
	mov 0x4e,a
	mov r1,a
	mov 0x4d,r1
halt:	sjmp halt
sub1:	mov a,sp
	acall put
	acall sub2
	mov a,#0x5b
	acall put
	ret
sub2:	mov a,sp
	acall put
	mov a,0x63
	acall put
	mov a,0x64
	acall put
	ret
ctab:	.db 0x10,0x20,0x30,0x40,0x50
)";

TEST(Crosscheck, InstructionMixAgreesWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  std::string dir = ScratchDir("crosscheck_misc");
  ASSERT_TRUE(Assemble(dir, "misc", kMisc)) << dir;
  Program p{
      .name = "misc", .halt = LabelAddress(dir, "misc", "halt"), .xhi = 0x3FF, .indirect = {0x7F}};
  ASSERT_NE(p.halt, 0u);
  Compare(dir, p);
}

// A C program from SDCC: a CRC over a code string, a sort in external
// RAM, 32-bit multiply, divide, remainder and shifts and signed 16- and
// 32-bit arithmetic from the compiler's library, a switch compiled to a jump
// table, bit variables and calls through a table of function pointers. Its start-up clears internal
// RAM through @R0, which in sim51 clears external RAM 0x01 to 0xFF instead; the results lie from
// 0x400.
const char kProgramC[] = R"(#include <stdint.h>

__xdata uint16_t crc_out;
__xdata uint8_t sorted[16];
__xdata uint32_t prod, quot, rem;
__xdata int16_t sq[8];
__xdata uint8_t sw[10];
__xdata uint8_t text_sum;
__xdata int32_t smix;
__xdata uint32_t shifts[4];
__xdata int8_t cmp[8];
__xdata uint8_t bits_out, calls[6];
__xdata uint16_t fib[12];
__bit flag_a, flag_b;
__code const char text[] = "The quick brown fox";
__code const uint8_t seed[16] = {200, 3, 77, 18, 255, 0, 91, 128, 64, 9, 150, 33, 250, 1, 127, 46};
__code const int8_t sa[8] = {-128, -1, 0, 1, 127, -50, 50, 3};
__code const uint32_t k32[2] = {0x80000001UL, 0xDEADBEEFUL};
__code const uint8_t amount[4] = {3, 7, 5, 16};

void halt(void) __naked { __asm sjmp . __endasm; }

static uint16_t crc16(__code const char* p, uint8_t n) {
  uint16_t crc = 0xFFFF;
  while (n--) {
    crc ^= (uint16_t)(uint8_t)*p++ << 8;
    for (uint8_t i = 0; i < 8; i++) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
  }
  return crc;
}

static uint8_t classify(uint8_t v) {
  switch (v % 7) {
    case 0: return 10;
    case 1: return 21;
    case 2: return 32;
    case 3: return 43;
    case 4: return 54;
    case 5: return 65;
    default: return 76;
  }
}

static uint8_t twice(uint8_t v) { return v * 2; }
static uint8_t inc3(uint8_t v) { return v + 3; }
static uint8_t neg(uint8_t v) { return -v; }
typedef uint8_t (*fn)(uint8_t);
__code const fn table[3] = {twice, inc3, neg};

void main(void) {
  uint8_t i, j;
  uint32_t v;
  crc_out = crc16(text, sizeof text - 1);
  for (i = 0; i < 16; i++) sorted[i] = seed[i];
  for (i = 0; i < 15; i++)
    for (j = 0; j < 15 - i; j++)
      if (sorted[j] > sorted[j + 1]) { uint8_t t = sorted[j]; sorted[j] = sorted[j + 1]; sorted[j + 1] = t; }
  v = seed[0] * 0x1234UL + k32[0];
  prod = v * 0x6789UL;
  quot = k32[1] / 12345UL;
  rem = k32[1] % (v >> 20);
  for (i = 0; i < 8; i++) sq[i] = (int16_t)(i - 4) * (int16_t)(i * 1000 - 3000) / 7;
  for (i = 0; i < 10; i++) sw[i] = classify(i * 37);
  text_sum = 0;
  for (i = 0; i < sizeof text - 1; i++) text_sum += text[i] ^ i;
  smix = (int32_t)sq[0] * -17 / 5 + ((int32_t)sq[1] << 3) - (int32_t)k32[1] % 1000;
  shifts[0] = k32[0] >> amount[0];
  shifts[1] = k32[0] << amount[1];
  shifts[2] = (uint32_t)((int32_t)k32[1] >> amount[2]);
  shifts[3] = (k32[1] >> amount[3]) | (k32[1] << amount[3]);
  for (i = 0; i < 8; i++) cmp[i] = (sa[i] < sa[(i + 1) & 7]) ? sa[i] : (int8_t)(sa[i] >> 1);
  flag_a = seed[1] & 1;
  flag_b = !flag_a;
  bits_out = (flag_a ? 1 : 0) | (flag_b ? 2 : 0);
  flag_b ^= 1;
  bits_out |= flag_b ? 4 : 0;
  for (i = 0; i < 6; i++) calls[i] = table[i % 3](i + 40);
  fib[0] = 0;
  fib[1] = 1;
  for (i = 2; i < 12; i++) fib[i] = fib[i - 1] * 3 + fib[i - 2];
  halt();
}
)";

// The address of a global from SDCC's map ("C:   00000062  _halt").
unsigned MapAddress(const std::string& dir, const std::string& name, const std::string& symbol) {
  for (const std::string& l : Lines(ReadFile(dir + "/" + name + ".map"))) {
    std::istringstream ls(l);
    std::string area, addr, sym;
    if (ls >> area >> addr >> sym && area == "C:" && sym == symbol)
      return unsigned(std::stoul(addr, nullptr, 16));
  }
  return 0;
}

TEST(Crosscheck, CompiledCAgreesWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld", "sdcc");
  // The small model keeps variables in internal RAM, the large one in
  // external RAM through DPTR.
  for (const char* model : {"small", "large"}) {
    std::string name = std::string("c") + model;
    std::string dir = ScratchDir("crosscheck_" + name);
    WriteFile(dir + "/" + name + ".c", kProgramC);
    Shell(dir, "sdcc -mmcs51 --model-" + std::string(model) + " --xram-loc 0x400 " + name +
                   ".c >/dev/null && mv " + name + ".ihx " + name + ".hex");
    ASSERT_FALSE(ReadFile(dir + "/" + name + ".hex").empty()) << dir;
    Program p{.name = name,
              .halt = MapAddress(dir, name, "_halt"),
              .xlo = 0x400,
              .xhi = 0x4FF,
              .predecoded = true};
    ASSERT_NE(p.halt, 0u);
    Compare(dir, p);
  }
}

// Operands that are ACC, B, PSW or the carry itself, every @Ri form on two
// cells, a return by RETI, the register forms in bank 3 and backward jumps
// of every conditional kind.
const char kEdges[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x40
put:	movx @dptr,a
	inc dptr
	ret
putpsw:	push acc
	mov a,psw
	anl a,#0xfe
	acall put
	pop acc
	ret
main:	mov sp,#0x68
	mov dptr,#0x0200
; instructions whose operand is ACC, B, PSW or the carry itself
	mov a,#0x47
	add a,0xe0
	acall put
	acall putpsw
	setb c
	addc a,acc
	acall put
	acall putpsw
	subb a,acc
	acall put
	acall putpsw
	mov a,#0x5a
	xch a,acc
	acall put
	mov acc,acc
	inc acc
	acall put
	dec 0xe0
	djnz acc,e1
e1:	acall put
	cjne a,acc,e2
	acall putpsw
e2:	mov b,#0x0c
	mov a,#0x0d
	mul ab
	acall put
	mov a,b
	acall put
	mov a,#0xf3
	mov b,a
	div ab
	acall put
	mov a,b
	acall put
	mov psw,#0
	mov a,#0xc3
	orl psw,#0x80
	acall putpsw
	anl psw,#0x7f
	xrl psw,#0x44
	acall putpsw
	inc psw
	acall putpsw
	mov psw,#0x04
	add a,psw
	acall put
	acall putpsw
	mov psw,#0
	setb 0xd7
	acall putpsw
	orl c,0xd7
	acall putpsw
	anl c,/0xd7
	acall putpsw
	cpl 0xd7
	mov c,0xd7
	acall putpsw
	jbc 0xd7,e3
	mov a,#0x21
	acall put
e3:	acall putpsw
	jbc 0xd7,e4
	mov a,#0x22
	acall put
e4:	setb c
	mov 0xd2,c
	acall putpsw
	clr 0xd2
	mov a,#0x80
	jbc 0xe7,e5
	mov a,#0x23
e5:	acall put
	mov b,#0x81
	jb 0xf7,e6
	mov a,#0x24
	acall put
e6:	jnb 0xf0,e7
	mov a,#0x25
	acall put
e7:	cpl 0xf1
	mov a,b
	acall put
; @Ri forms on the cells 0x70 and 0x71, the same value given inside and
; outside first
	mov r0,#0x70
	mov r1,#0x71
	mov 0x70,#0x3c
	mov 0x71,#0xc5
	push dpl
	push dph
	mov dptr,#0x0070
	mov a,#0x3c
	movx @dptr,a
	inc dptr
	mov a,#0xc5
	movx @dptr,a
	pop dph
	pop dpl
	mov a,#0x81
	add a,@r0
	acall put
	acall putpsw
	addc a,@r1
	acall put
	acall putpsw
	subb a,@r0
	acall put
	acall putpsw
	anl a,@r1
	orl a,@r0
	xrl a,@r1
	acall put
	inc @r0
	dec @r1
	dec @r1
	mov a,@r0
	acall put
	mov a,@r1
	acall put
	mov @r0,#0x99
	mov 0x72,@r0
	mov a,0x72
	acall put
	mov 0x73,#0x37
	mov @r1,0x73
	mov a,#0x5e
	mov @r0,a
	xch a,@r1
	acall put
	xchd a,@r0
	acall put
	cjne @r0,#0x50,e8
	acall putpsw
e8:	acall putpsw
	cjne @r1,#0x50,e9
e9:	acall putpsw
	mov a,@r0
	acall put
	mov a,@r1
	acall put
; a return by RETI, nothing in service
	mov dpl,dpl
	acall viareti
	mov a,sp
	acall put
; NOP and the register forms of every bank
	nop
	mov psw,#0x18
	mov r7,#0x11
	mov a,#0x22
	add a,r7
	subb a,r7
	xrl a,r7
	orl a,r7
	anl a,r7
	djnz r7,e10
e10:	cjne r7,#0x10,e11
e11:	inc r7
	dec r7
	xch a,r7
	mov psw,#0
	acall put
	mov a,0x1f
	acall put
; backward jumps of every conditional kind
	mov a,#0
b1:	inc a
	cjne a,#5,b1
	mov r5,#0
b2:	inc r5
	cjne r5,#9,b2
	mov 0x74,#0x0c
b3:	inc a
	cjne a,0x74,b3
	acall put
	mov a,r5
	acall put
	mov a,#0xfd
b4:	inc a
	jnz b4
	mov r6,#0
b5:	inc r6
	mov a,r6
	cjne a,#4,b6
b6:	jc b5
	mov a,r6
	acall put
	mov r6,#0
b7:	inc r6
	mov a,r6
	cjne a,#3,b8
b8:	jnc b9
	sjmp b7
b9:	acall putpsw
	mov 0x21,#0x01
b10:	mov a,0x21
	rl a
	mov 0x21,a
	jnb 0x0f,b10
	acall put
b11:	jbc 0x0f,b11
	mov a,0x21
	acall put
	mov a,#0
b12:	inc a
	jz b13
	cjne a,#2,b12
	mov a,#0xff
	sjmp b12
b13:	acall putpsw
	mov 0x21,#0x80
b14:	mov a,0x21
	rr a
	mov 0x21,a
	jb 0x0b,b15
	sjmp b14
b15:	acall put
	mov r0,#0x70
	mov @r0,#0
b16:	inc @r0
	cjne @r0,#6,b16
	mov a,@r0
	acall put
	mov 0x75,#4
	mov a,#0
b17:	add a,#0x11
	djnz 0x75,b17
	acall put
halt:	sjmp halt
viareti:
	mov a,#0x5c
	acall put
	reti
)";

TEST(Crosscheck, SelfReferenceAndIndirectFormsAgreeWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  std::string dir = ScratchDir("crosscheck_edges");
  ASSERT_TRUE(Assemble(dir, "edges", kEdges)) << dir;
  Program p{.name = "edges",
            .halt = LabelAddress(dir, "edges", "halt"),
            .xhi = 0x2FF,
            .indirect = {0x70, 0x71}};
  ASSERT_NE(p.halt, 0u);
  Compare(dir, p);
}

TEST(Crosscheck, ImmediateArithmeticAgreesWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  // Straight-line code: A = a, PSW clear or with CY, AC, OV and F0 set in
  // turn, then ADD, ADDC or SUBB with #s; A and PSW without P go out.
  std::string src = "\t.area CODE (ABS)\n\t.org 0\n\tmov dptr,#0\n";
  unsigned out = 0;
  for (const char* op : {"add", "addc", "subb"}) {
    int k = 0;
    for (uint8_t a : kValues) {
      for (uint8_t v : kValues) {
        char code[256];
        std::snprintf(code, sizeof code,
                      "\tmov a,#0x%02x\n\tmov psw,#0x%02x\n\t%s a,#0x%02x\n"
                      "\tmovx @dptr,a\n\tinc dptr\n\tmov a,psw\n\tanl a,#0xfe\n"
                      "\tmovx @dptr,a\n\tinc dptr\n",
                      a, (k++ & 1) ? 0xE4 : 0x00, op, v);
        src += code;
        out += 2;
      }
    }
  }
  src += "halt:\tsjmp halt\n";
  std::string dir = ScratchDir("crosscheck_immediate");
  ASSERT_TRUE(Assemble(dir, "immed", src)) << dir;
  Program p{.name = "immed",
            .halt = LabelAddress(dir, "immed", "halt"),
            .xhi = out - 1,
            .predecoded = true};
  ASSERT_NE(p.halt, 0u);
  ASSERT_LT(p.halt, 0x2FF0u);
  Compare(dir, p);
}

TEST(Crosscheck, EveryOperandPairAgreesWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  // ADD, ADDC and SUBB with the carry clear and set, over every A and every
  // R3: one order-dependent 16-bit checksum of the results and flags per
  // value of A goes out. Then DA A over every A with each of AC and CY.
  struct {
    const char *op, *carry;
  } const ops[] = {{"add a,r3", "clr c"},
                   {"addc a,r3", "clr c"},
                   {"addc a,r3", "setb c"},
                   {"subb a,r3", "clr c"},
                   {"subb a,r3", "setb c"}};
  std::string src = "\t.area CODE (ABS)\n\t.org 0\n\tmov dptr,#0\n";
  for (size_t i = 0; i < std::size(ops); ++i) {
    std::string n = std::to_string(i);
    src += "\tmov r2,#0\nO" + n + ":\tmov r3,#0\n\tmov r4,#0\n\tmov r5,#0\nI" + n +
           ":\tmov a,r2\n\t" + ops[i].carry + "\n\t" + ops[i].op +
           "\n\tmov r7,a\n\tmov a,psw\n\tanl a,#0xfe\n\txrl a,r5\n\trl a\n\tmov r5,a\n"
           "\tmov a,r7\n\txrl a,r4\n\trr a\n\tadd a,r3\n\tmov r4,a\n\tdjnz r3,I" +
           n +
           "\n\tmov a,r4\n\tmovx @dptr,a\n\tinc dptr\n\tmov a,r5\n\tmovx @dptr,a\n"
           "\tinc dptr\n\tdjnz r2,O" +
           n + "\n";
  }
  src +=
      "\tmov r2,#0\nD0:\tmov r3,#4\nD1:\tmov a,r3\n\trr a\n\trr a\n\tanl a,#0xc0\n"
      "\tmov psw,a\n\tmov a,r2\n\tda a\n\tmovx @dptr,a\n\tinc dptr\n\tmov a,psw\n"
      "\tanl a,#0xfe\n\tmovx @dptr,a\n\tinc dptr\n\tdjnz r3,D1\n\tdjnz r2,D0\n"
      "halt:\tsjmp halt\n";
  std::string dir = ScratchDir("crosscheck_pairs");
  ASSERT_TRUE(Assemble(dir, "pairs", src)) << dir;
  Program p{.name = "pairs", .halt = LabelAddress(dir, "pairs", "halt"), .xhi = 5 * 512 + 2048 - 1};
  ASSERT_NE(p.halt, 0u);
  Compare(dir, p);
}

// Operand kinds of the bytes after each opcode, from the data sheet: d
// direct, b bit, i immediate, w 16-bit immediate, r relative; "x" for the
// opcodes left to the programs above (absolute jumps and calls, returns,
// JMP @A+DPTR, MOVC, @Ri operands, 0xA5).
std::string OperandKinds(unsigned op) {
  unsigned hi = op >> 4, lo = op & 15;
  if (lo == 1 || lo == 6 || lo == 7) return "x";
  if (lo >= 8) {
    static const char* rn[16] = {"",  "", "",  "",   "", "",  "", "i",
                                 "d", "", "d", "ir", "", "r", "", ""};
    return rn[hi];
  }
  static const char* t[16][6] = {{"", "x", "x", "", "", "d"},     {"br", "x", "x", "", "", "d"},
                                 {"br", "x", "x", "", "i", "d"},  {"br", "x", "x", "", "i", "d"},
                                 {"r", "x", "d", "di", "i", "d"}, {"r", "x", "d", "di", "i", "d"},
                                 {"r", "x", "d", "di", "i", "d"}, {"r", "x", "b", "x", "i", "di"},
                                 {"r", "x", "b", "x", "", "dd"},  {"w", "x", "b", "x", "i", "d"},
                                 {"b", "x", "b", "", "", "x"},    {"b", "x", "b", "", "ir", "dr"},
                                 {"d", "x", "b", "", "", "d"},    {"d", "x", "b", "", "", "dr"},
                                 {"", "x", "x", "x", "", "d"},    {"", "x", "x", "x", "", "d"}};
  return t[hi][lo];
}

// Small deterministic generator for the machine states.
struct Lcg {
  uint32_t s;
  unsigned Next() {
    s = s * 1103515245u + 12345u;
    return (s >> 16) & 0xFF;
  }
};

// One opcode in one machine state: every register, the bank, the flags,
// DPTR, the stack and the operand bytes set from the generator, then the
// instruction, with relative jumps over an INC of the mark byte 0x7E; then
// the state goes to external RAM.
std::string OpcodeCase(unsigned op, Lcg& g, std::vector<unsigned>* dumped) {
  std::string kinds = OperandKinds(op);
  auto direct = [&]() {
    static const unsigned sfr[] = {0xE0, 0xF0, 0xD0, 0x82, 0x83};
    unsigned r = g.Next();
    return r < 160 ? 0x08 + r % 0x58 : sfr[r % 5];
  };
  auto bit = [&]() {
    static const unsigned sfr[] = {0xE0, 0xF0, 0xD0};
    unsigned r = g.Next();
    return r < 128 ? r : sfr[r % 3] + g.Next() % 8;
  };
  char buf[64];
  auto line = [&](const char* fmt, unsigned x, unsigned y = 0) {
    std::snprintf(buf, sizeof buf, fmt, x, y);
    return std::string(buf);
  };
  unsigned acc = g.Next(), bank = g.Next() % 4;
  std::string src = line("\tmov a,#0x%02x\n", acc) + line("\tmov b,#0x%02x\n", g.Next());
  unsigned dptr = g.Next() * 256 + g.Next();
  if (op == 0xE0 || op == 0xF0) dptr = 0x1000 + (dptr & 0xFF);  // MOVX in the compared stretch
  src += line("\tmov dptr,#0x%04x\n", dptr);
  for (unsigned r = 0; r < 8; ++r) src += line("\tmov 0x%02x,#0x%02x\n", bank * 8 + r, g.Next());
  src += line("\tmov 0x60,#0x%02x\n", g.Next()) + line("\tmov 0x61,#0x%02x\n", g.Next()) +
         "\tmov sp,#0x60\n\tmov 0x7e,#0\n";
  std::vector<unsigned> operands, bytes;
  for (char k : kinds) {
    unsigned v = 0;
    if (k == 'd') {
      v = direct();
      bytes.push_back(v);
    } else if (k == 'b') {
      v = bit();
      bytes.push_back(v < 0x80 ? 0x20 + v / 8 : v & 0xF8);
    } else if (k == 'r') {
      v = 2;
    } else {
      v = g.Next();
    }
    operands.push_back(v);
    if (k == 'w') operands.push_back(g.Next());
  }
  for (unsigned b : bytes) {
    unsigned v = g.Next();
    if (b == 0xE0) acc = v;
    if (b != 0xD0) src += line("\tmov 0x%02x,#0x%02x\n", b, v);
  }
  // PSW last, with P matching A as s51 keeps it.
  unsigned parity = 0;
  for (unsigned x = acc; x; x >>= 1) parity ^= x & 1;
  src += line("\tmov psw,#0x%02x\n", (g.Next() & 0xE6) | bank << 3 | parity);
  src += line("\t.db 0x%02x", op);
  for (unsigned v : operands) src += line(",0x%02x", v);
  src += "\n\tinc 0x7e\n";
  src +=
      "\tmov 0x7d,a\n\tmov 0x7c,psw\n\tanl 0x7c,#0xfe\n\tmov 0x7b,dpl\n\tmov 0x7a,dph\n"
      "\tmov dpl,0x78\n\tmov dph,0x79\n";
  std::vector<unsigned> dump = {0x7D, 0x7C, 0xF0, 0x7B, 0x7A, 0x81, 0x7E, 0x60, 0x61};
  for (unsigned r = 0; r < 8; ++r) dump.push_back(bank * 8 + r);
  for (unsigned b : bytes)
    dump.push_back(b == 0xE0 ? 0x7D : b == 0xD0 ? 0x7C : b == 0x82 ? 0x7B : b == 0x83 ? 0x7A : b);
  for (unsigned b : dump) {
    src += line("\tmov a,0x%02x\n", b) + "\tmovx @dptr,a\n\tinc dptr\n";
  }
  src += "\tmov 0x78,dpl\n\tmov 0x79,dph\n";
  *dumped = dump;
  return src;
}

TEST(Crosscheck, EveryOpcodeFromRandomStatesAgreesWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  // Each opcode from two machine states, in programs of up to 64 cases.
  std::vector<std::pair<unsigned, int>> cases;
  for (int round = 0; round < 2; ++round)
    for (unsigned op = 0; op < 256; ++op)
      if (op != 0xA5 && OperandKinds(op) != "x") cases.push_back({op, round});
  Lcg g{12345};
  for (size_t first = 0, n = 0; first < cases.size(); first += 64, ++n) {
    std::string name = "opcodes" + std::to_string(n);
    std::string src = "\t.area CODE (ABS)\n\t.org 0\n\tmov 0x78,#0\n\tmov 0x79,#0\n";
    Program p{.name = name};
    unsigned out = 0;
    for (size_t c = first; c < std::min(cases.size(), first + 64); ++c) {
      std::vector<unsigned> dumped;
      src += OpcodeCase(cases[c].first, g, &dumped);
      p.labels[out] =
          "opcode " + Hex2(cases[c].first) + " state " + std::to_string(cases[c].second);
      out += unsigned(dumped.size());
    }
    src += "halt:\tsjmp halt\n";
    std::string dir = ScratchDir("crosscheck_" + name);
    ASSERT_TRUE(Assemble(dir, name, src)) << dir;
    p.halt = LabelAddress(dir, name, "halt");
    ASSERT_NE(p.halt, 0u);
    ASSERT_LT(p.halt, 0x2FF0u);
    p.xhi = 0x10FF;
    ASSERT_LT(out, 0x1000u);
    Compare(dir, p);
  }
}

// A random straight-line run: instructions from the eligible opcodes with
// random operands, relative offsets of 0 (taken or not, the next
// instruction follows, but the flags, counts and JBC's bit change), and
// every 16 instructions a fresh SP, A and PSW (bank included, P matching A).
// PSW itself and its P bit are never operands: s51 computes P and sim51
// does not, so reading them as data would carry that difference on. RS0 and
// RS1 are not written as bits either: s51 (uCsim 0.6.4) then keeps using the
// old register bank, where the 8051 and sim51 switch.
std::string RandomRun(Lcg& g, int count) {
  std::vector<unsigned> ops;
  for (unsigned op = 0; op < 256; ++op)
    if (op != 0xA5 && OperandKinds(op) != "x") ops.push_back(op);
  auto direct = [&]() {
    static const unsigned sfr[] = {0xE0, 0xF0, 0x82, 0x83};
    unsigned r = g.Next();
    return r < 192 ? 0x08 + r % 0x48 : sfr[r % 4];
  };
  auto bit = [&]() {
    static const unsigned sfr[] = {0xE0, 0xF0, 0xD0};
    unsigned r = g.Next();
    if (r < 128) return r;
    unsigned b = sfr[r % 3] + g.Next() % 8;
    return b == 0xD0 || b == 0xD3 || b == 0xD4 ? 0xD7u : b;
  };
  char buf[64];
  std::string src;
  for (int n = 0; n < count; ++n) {
    if (n % 16 == 0) {
      unsigned acc = g.Next(), parity = 0;
      for (unsigned x = acc; x; x >>= 1) parity ^= x & 1;
      std::snprintf(buf, sizeof buf, "\tmov sp,#0x60\n\tmov a,#0x%02x\n\tmov psw,#0x%02x\n", acc,
                    (g.Next() & 0xFE) | parity);
      src += buf;
    }
    unsigned op = ops[g.Next() * ops.size() / 256];
    if (op == 0xE0 || op == 0xF0) src += "\tmov dph,#0x10\n";  // MOVX in the compared stretch
    std::snprintf(buf, sizeof buf, "\t.db 0x%02x", op);
    src += buf;
    for (char k : OperandKinds(op)) {
      unsigned v = k == 'd' ? direct() : k == 'b' ? bit() : k == 'r' ? 0 : g.Next();
      std::snprintf(buf, sizeof buf, ",0x%02x", v);
      src += buf;
      if (k == 'w') {
        std::snprintf(buf, sizeof buf, ",0x%02x", g.Next());
        src += buf;
      }
    }
    src += "\n";
  }
  return src;
}

TEST(Crosscheck, RandomInstructionRunsAgreeWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  Lcg g{2024};
  for (int n = 0; n < 3; ++n) {
    std::string name = "run" + std::to_string(n);
    // Internal RAM 0x08 to 0x7F from the generator first.
    std::string src = "\t.area CODE (ABS)\n\t.org 0\n";
    char buf[48];
    for (unsigned a = 0x08; a < 0x80; ++a) {
      std::snprintf(buf, sizeof buf, "\tmov 0x%02x,#0x%02x\n", a, g.Next());
      src += buf;
    }
    // XRL A,#0 after PSW has been written: s51 computes P again only when an
    // instruction computes A, the chip after every instruction.
    src += RandomRun(g, 1500) + "\tmov psw,#0\n\txrl a,#0\nhalt:\tsjmp halt\n";
    std::string dir = ScratchDir("crosscheck_" + name);
    ASSERT_TRUE(Assemble(dir, name, src)) << dir;
    Program p{.name = name, .halt = LabelAddress(dir, name, "halt"), .xlo = 0x1000, .xhi = 0x10FF};
    ASSERT_NE(p.halt, 0u);
    Compare(dir, p);
  }
}

// Timers 0 and 1 in modes 1, 2 and 0, counting machine cycles while the
// program runs, with their overflow flags; no interrupt is enabled. The
// program keeps to instructions whose times are those of the data sheet
// (no SJMP, ADD A,#d, MOV a,Ri or MOV @Ri,a).
const char kTimers[] = R"(	.area CODE (ABS)
	.org 0
	mov tmod,#0x21
	mov tl0,#0x00
	mov th0,#0xfe
	mov th1,#0x9c
	mov tl1,#0xf0
	setb tr0
	setb tr1
	mov r2,#200
l1:	mov a,tl0
	mov 0x30,a
	mov 0x31,tl1
	djnz r2,l1
	clr tr0
	clr tr1
	mov 0x40,tl0
	mov 0x41,th0
	mov 0x42,tl1
	mov 0x43,th1
	mov 0x44,tcon
	mov tcon,#0
	mov tmod,#0x10
	mov tl0,#0x1c
	mov th0,#0xff
	mov tl1,#0x00
	mov th1,#0xff
	setb tr0
	setb tr1
	mov r2,#50
l2:	mul ab
	djnz r2,l2
	clr tr1
	mov r2,#90
l3:	djnz r2,l3
	clr tr0
	mov 0x45,tl0
	mov 0x46,th0
	mov 0x47,tcon
halt:	ljmp halt
)";

TEST(Crosscheck, TimersAgreeWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  std::string dir = ScratchDir("crosscheck_timers");
  // Not "timers": the console would take the TIME in L TIMERS.HEX as its keyword.
  ASSERT_TRUE(Assemble(dir, "counts", kTimers)) << dir;
  Program p{.name = "counts",
            .halt = LabelAddress(dir, "counts", "halt"),
            .predecoded = true,
            .sfrs = {0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D}};
  ASSERT_NE(p.halt, 0u);
  Compare(dir, p);
}

// External interrupts 0 and 1 and the serial interrupt, raised by the
// program itself (edge-triggered, one source at a time), a high-priority
// interrupt nested in a low-priority routine, and a request left pending
// with EA clear. The routines put marks into external RAM from 0x200.
const char kInterrupts[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x03
	ljmp ext0
	.org 0x13
	ljmp ext1
	.org 0x23
	ljmp serial
	.org 0x40
; mark: A to the mark stream
mark:	push dpl
	push dph
	mov dpl,0x38
	mov dph,0x39
	movx @dptr,a
	inc dptr
	mov 0x38,dpl
	mov 0x39,dph
	pop dph
	pop dpl
	ret
ext0:	push acc
	mov a,#0xe0
	lcall mark
	mov a,0x3a
	jz e0x
	mov 0x3a,#0
	setb 0x8b       ; IE1 from inside the low-priority routine
	nop
	nop
	mov a,#0xe5
	lcall mark
e0x:	pop acc
	reti
ext1:	push acc
	mov a,#0xe1
	lcall mark
	mov a,sp
	lcall mark
	pop acc
	reti
serial:	push acc
	mov a,#0x5e
	lcall mark
	clr 0x99        ; TI
	pop acc
	reti
main:	mov sp,#0x50
	mov 0x38,#0
	mov 0x39,#2
	setb 0x88       ; IT0
	setb 0x8a       ; IT1
	setb 0xa8       ; EX0
	setb 0xaa       ; EX1
	setb 0xaf       ; EA
	setb 0x89       ; IE0
	nop
	nop
	nop
	mov a,#1
	lcall mark
	setb 0xba       ; PX1 high priority
	mov 0x3a,#1
	setb 0x89
	nop
	nop
	nop
	mov a,#2
	lcall mark
	setb 0xac       ; ES
	setb 0x99       ; TI
	nop
	nop
	nop
	mov a,#3
	lcall mark
	clr 0xaf
	setb 0x89
	nop
	mov a,#4
	lcall mark
	mov a,0x88
	lcall mark
halt:	ljmp halt
)";

TEST(Crosscheck, InterruptsAgreeWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  std::string dir = ScratchDir("crosscheck_interrupts");
  ASSERT_TRUE(Assemble(dir, "ints", kInterrupts)) << dir;
  Program p{.name = "ints",
            .halt = LabelAddress(dir, "ints", "halt"),
            .xlo = 0x200,
            .xhi = 0x21F,
            .predecoded = true,
            .sfrs = {0x88, 0xA8, 0xB8, 0x98}};
  ASSERT_NE(p.halt, 0u);
  Compare(dir, p);
}

}  // namespace

namespace {

// The memory of the data sheet's chip: @Ri and the stack over the upper
// 128 bytes of internal RAM (apart from the SFRs at the same addresses),
// POP SP, MOVX @Ri with its high byte from P2, DPTR and MOVC over 64 KB, and
// AJMP/ACALL within the page of the next instruction.
const char kStandardMemory[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x40
main:	mov sp,#0xc0
	mov r0,#0x80
	mov a,#1
fill:	mov @r0,a
	add a,#3
	inc r0
	cjne r0,#0xc0,fill
	mov r1,#0x80
	clr a
	mov r2,#0
sum:	add a,@r1
	jnc nc
	inc r2
nc:	inc r1
	cjne r1,#0xc0,sum
	mov 0x30,a
	mov 0x31,r2
	mov r0,#0x90
	inc @r0
	inc @r0
	dec @r0
	mov a,#0x5a
	xch a,@r0
	mov 0x32,a
	mov a,#0xf0
	xchd a,@r0
	mov 0x33,a
	mov r1,#0xa0
	mov a,#0x0f
	orl a,@r1
	anl a,@r1
	xrl a,@r1
	addc a,@r1
	subb a,@r1
	mov 0x34,a
	mov @r1,#0x99
	mov @r1,0x30
	mov 0x35,@r1
	cjne @r1,#0x10,ne1
ne1:	mov 0x36,psw
	mov p1,#0x3c     ; the SFR at 90 keeps its own value
	mov 0x37,p1
	lcall deep
	mov 0x38,sp
	mov 0x20,#0xd5   ; POP SP takes the popped value
	push 0x20
	pop sp
	mov 0x39,sp
	mov sp,#0xc0
	mov p2,#0x12
	mov r0,#0x34
	mov a,#0xa5
	movx @r0,a
	mov p2,#0xf0
	mov r1,#0x0f
	mov a,#0x3c
	movx @r1,a
	mov dptr,#0x1234
	movx a,@dptr
	mov 0x3a,a
	mov dptr,#0xf00f
	movx a,@dptr
	mov 0x3b,a
	mov dptr,#0xfffe
	mov a,#0x11
	movx @dptr,a
	inc dptr
	inc a
	movx @dptr,a
	inc dptr
	mov 0x3c,dpl
	mov 0x3d,dph
	mov dptr,#0xfffe
	movx a,@dptr
	mov r3,a
	inc dptr
	movx a,@dptr
	add a,r3
	mov 0x3e,a
	mov dptr,#table
	mov a,#2
	movc a,@a+dptr
	mov 0x3f,a
	mov p2,#0x12
	mov r0,#0x35
	mov a,#0x66
	movx @r0,a
	ljmp edge
back:	mov 0x41,#0xbb
halt:	sjmp halt
deep:	push 0x30
	lcall deeper
	pop 0x42
	ret
deeper:	mov 0x43,sp
	acall leaf
	ret
leaf:	mov 0x44,sp
	ret
	.org 0x07fc
edge:	nop
	nop
	.db 0x21,0x00    ; AJMP 0900: the next instruction is at 0800, the page 0800-0FFF
	.org 0x0900
inpage:	acall sub2
	ljmp back
sub2:	mov 0x40,#0xaa
	ret
	.org 0xf000
table:	.db 0x10,0x20,0x30,0x40
)";

// Timers with interrupts: timer 0 in modes 1, 0 and 3 (split, TH0 owning
// TF1), timer 1 in mode 2, timer 2 auto-reloading and capturing on T2EX,
// timer 0 counting T0 pin edges, INT0 on an edge and INT1 on a low level of
// the pins the program writes, and a high-priority timer nested in a
// low-priority routine. The routines count into internal RAM.
const char kStandardTimers[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x03
	ljmp x0
	.org 0x0b
	ljmp t0
	.org 0x13
	ljmp x1
	.org 0x1b
	ljmp t1
	.org 0x2b
	ljmp t2
	.org 0x40
x0:	inc 0x7f
	inc 0x30
	reti
t0:	inc 0x7f
	inc 0x31
	reti
x1:	inc 0x7f
	inc 0x32
	setb p3.3        ; the level goes away
	reti
t1:	inc 0x7f
	inc 0x33
	mov 0x34,0x31
	reti
t2:	inc 0x7f
	inc 0x35
	mov 0x36,t2con
	anl t2con,#0x3f
	reti
main:	mov sp,#0x60
	mov 0x7f,#0
	mov tmod,#0x21   ; timer 0 mode 1, timer 1 mode 2
	mov th0,#0xff
	mov tl0,#0x80
	mov th1,#0x40
	mov tl1,#0x40
	mov ie,#0x8a     ; EA, ET0, ET1
	setb pt1
	setb tr0
	setb tr1
	mov r7,#0
w1:	djnz r7,w1
	clr tr0
	clr tr1
	mov 0x37,tl0
	mov 0x38,th0
	mov 0x39,tl1
	mov tmod,#0x00   ; timer 0 mode 0
	mov th0,#0xfe
	mov tl0,#0x10
	setb tr0
	mov r7,#200
w2:	djnz r7,w2
	clr tr0
	mov 0x3a,tl0
	mov 0x3b,th0
	mov tmod,#0x03   ; timer 0 mode 3
	mov tl0,#0xc0
	mov th0,#0xe0
	setb tr0
	setb tr1
	mov r7,#150
w3:	djnz r7,w3
	clr tr0
	clr tr1
	mov 0x3c,tl0
	mov 0x3d,th0
	mov tmod,#0x05   ; timer 0 counts T0 edges
	mov tl0,#0xfd
	mov th0,#0xff
	setb tr0
	mov r6,#5
w4:	clr p3.4
	nop
	setb p3.4
	nop
	djnz r6,w4
	clr tr0
	mov 0x3e,tl0
	mov 0x3f,th0
	mov ie,#0xa0     ; EA, ET2
	mov rcap2h,#0xff
	mov rcap2l,#0x00
	mov th2,#0xff
	mov tl2,#0xf0
	setb tr2
	mov r7,#250
w5:	djnz r7,w5
	clr tr2
	mov 0x40,tl2
	mov 0x41,th2
	mov t2con,#0x09  ; capture, EXEN2
	mov tl2,#0x00
	mov th2,#0x00
	setb tr2
	mov r7,#20
w6:	djnz r7,w6
	clr p1.1         ; T2EX falls: capture
	setb p1.1
	clr tr2
	mov 0x42,rcap2l
	mov 0x43,rcap2h
	mov 0x44,t2con
	mov t2con,#0
	mov ie,#0x85     ; EA, EX0, EX1
	setb it0
	clr p3.2         ; INT0 falls
	nop
	nop
	setb p3.2
	nop
	clr p3.3         ; INT1 low (level)
	nop
	nop
	nop
	mov 0x45,tcon
halt:	ljmp halt
)";

// The serial port: mode 1 and mode 3 on timer 1 with SMOD (a 0 byte sent
// too), mode 0, polling TI, then a string sent from the serial interrupt.
const char kStandardSerial[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x23
	ljmp ser
	.org 0x40
ser:	jnb ti,sx
	push acc
	push dpl
	push dph
	clr ti
	inc 0x31
	mov a,0x30
	mov dptr,#text
	movc a,@a+dptr
	jz fin
	inc 0x30
	mov sbuf,a
	sjmp out
fin:	mov 0x30,#0
out:	pop dph
	pop dpl
	pop acc
sx:	reti
put:	mov sbuf,a
	jnb ti,.
	clr ti
	ret
main:	mov sp,#0x60
	mov pcon,#0x80
	mov tmod,#0x20
	mov th1,#0xfd
	mov tl1,#0xfd
	setb tr1
	mov scon,#0x50
	mov a,#'H'
	acall put
	mov a,#'i'
	acall put
	clr a
	acall put
	mov a,#10
	acall put
	mov scon,#0x00
	mov a,#0x81
	acall put
	mov scon,#0xd8   ; mode 3, TB8
	mov a,#'3'
	acall put
	mov scon,#0x50
	mov 0x30,#1
	mov 0x31,#0
	mov ie,#0x90     ; EA, ES
	mov sbuf,#'>'
wait:	mov a,0x30
	jnz wait
	mov r7,#0
w1:	djnz r7,w1
	mov ie,#0
	mov 0x32,scon
	mov 0x33,sbuf    ; the receive buffer, not a byte sent
halt:	sjmp halt
text:	.db 0, 's, 'e, 'r, 'i, 'a, 'l, 13, 10, 0
)";

// When a pending interrupt is taken: not after the instruction that writes
// IE or IP, nor after RETI, before one more instruction has run. The
// routine records what the main line had done by then.
const char kStandardHold[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x03
	ljmp x0
	.org 0x0b
	ljmp t0
	.org 0x40
x0:	mov @r1,0x30
	inc r1
	djnz 0x31,again
	reti
again:	setb ie0         ; pending again at once: one main-line instruction runs first
	reti
t0:	mov @r1,0x30
	inc r1
	clr tr0
	reti
main:	mov sp,#0x60
	mov r1,#0x40
	mov 0x31,#3
	setb it0
	setb ie0
	mov ie,#0x81     ; EA and EX0, a write to IE: the next instruction runs first
	inc 0x30
	inc 0x30
	inc 0x30
	inc 0x30
	mov tmod,#0x02
	mov th0,#0xfe
	mov tl0,#0xfe
	setb tf0
	orl ie,#0x02     ; ET0, a write to IE
	inc 0x30
	setb pt0         ; a write to IP while TF0 waits
	inc 0x30
	setb tf0
	mov ip,#0x01
	inc 0x30
	inc 0x30
halt:	sjmp halt
)";

// JBC as SDCC's putchar has it (the byte out, then JBC TI in a loop, each
// round counted) in serial mode 1 on timer 1 while timer 0 interrupts; JBC
// on bits of internal RAM, set and clear; JBC TF0 waiting for an overflow;
// JBC on a clear TI with no byte on its way. The timers stop before the
// end: left running, their counters at the stop itself differ by one
// between the two simulators.
const char kStandardJbc[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x0b
	ljmp t0
	.org 0x40
t0:	inc 0x32
	reti
put:	mov sbuf,a
w:	inc 0x30
	jbc ti,sent
	sjmp w
sent:	ret
main:	mov sp,#0x60
	mov pcon,#0x80
	mov tmod,#0x21
	mov th1,#0xfd
	mov tl1,#0xfd
	mov th0,#0xfe
	mov tl0,#0x00
	setb tr1
	setb tr0
	mov ie,#0x82
	mov scon,#0x50
	mov a,#'J'
	acall put
	mov 0x31,0x30
	mov a,#'b'
	acall put
	mov 0x20,#0x05
	jbc 0x00,r1
r1:	jbc 0x01,r2
r2:	jbc 0x02,r3
r3:	mov 0x33,0x20
	clr ea
	clr tf0
	mov th0,#0xff
	mov tl0,#0x80
w2:	inc 0x34
	jbc tf0,d2
	sjmp w2
d2:	mov 0x35,tl0
	mov 0x36,th0
	mov 0x37,tcon
	jbc ti,bad
	mov a,#'c'
	acall put
	mov 0x38,0x30
	mov 0x39,tl1
	clr tr0
	clr tr1
halt:	sjmp halt
bad:	mov 0x3a,#1
	sjmp halt
)";

// The timers and the serial port read at the instructions around their
// events, by every kind of read (MOV, MOV @Ri,direct, PUSH, XCH, INC and
// DJNZ of TL0, CJNE, JBC), kept from 40 (@R0) and from 80 (@R1, in the
// routines): timer 0 across its overflow in modes 1, 3 and 0, a write to TH0
// while it runs; TI in serial modes 0, 1 and 3 (timer 1 as the baud clock, a
// write to TH1 while a byte is on its way); timer 2's interrupt and a
// capture on T2EX; an INT0 level taken; the parity flag seen by MOV C,P, JB
// P and PUSH PSW. (s51 and sim51, before and after its peripherals were
// scheduled, disagree on JBC TR0's first cycle, on mode 2's bit time and on
// timer 2 as the baud clock: those are left out.)
const char kStandardSchedule[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x03
	ljmp x0
	.org 0x0b
	ljmp t0
	.org 0x2b
	ljmp t2
	.org 0x50
x0:	mov @r1,tl1
	inc r1
	setb p3.2
	reti
t0:	mov @r1,tl0
	inc r1
	reti
t2:	mov @r1,tl2
	inc r1
	mov @r1,t2con
	inc r1
	anl t2con,#0x3f
	reti
main:	mov sp,#0x30
	mov r0,#0x40
	mov r1,#0x80
	mov tmod,#0x01
	mov th0,#0xff
	mov tl0,#0xf6
	setb tr0
	mov @r0,tl0
	inc r0
	mov a,tl0
	mov @r0,a
	inc r0
	push tl0
	pop 0x38
	xch a,tl0
	mov @r0,a
	inc r0
	mov @r0,tcon
	inc r0
	mov @r0,tl0
	inc r0
	mov @r0,th0
	inc r0
	mov th0,#0xff
	mov tl0,#0xfe
	inc tl0
	mov @r0,tl0
	inc r0
	djnz tl0,n1
n1:	mov @r0,tl0
	inc r0
	mov @r0,tcon
	inc r0
	jbc tf0,n2
n2:	mov @r0,tcon
	inc r0
	cjne a,tl0,n2b
n2b:	mov @r0,psw
	inc r0
	clr tr0
	mov tmod,#0x03
	mov tl0,#0xfc
	mov th0,#0xfd
	setb tr0
	setb tr1
	mov @r0,tl0
	inc r0
	mov @r0,th0
	inc r0
	mov @r0,tcon
	inc r0
	mov @r0,tl0
	inc r0
	mov @r0,th0
	inc r0
	mov @r0,tcon
	inc r0
	clr tr0
	clr tr1
	mov tcon,#0
	mov tmod,#0x00
	mov th0,#0xff
	mov tl0,#0x1c
	setb tr0
	mov @r0,tl0
	inc r0
	mov @r0,th0
	inc r0
	mov @r0,tcon
	inc r0
	clr tr0
	mov scon,#0x00
	mov sbuf,#0x55
	mov @r0,scon
	inc r0
	mov @r0,scon
	inc r0
	mov @r0,scon
	inc r0
	mov @r0,scon
	inc r0
	mov @r0,scon
	inc r0
	clr ti
	mov pcon,#0x80
	mov tmod,#0x20
	mov th1,#0xfd
	mov tl1,#0xfd
	setb tr1
	mov scon,#0x40
	mov sbuf,#0x41
	mov r7,#0
m1:	inc r7
	jnb ti,m1
	mov @r0,7
	inc r0
	mov @r0,tl1
	inc r0
	clr ti
	mov scon,#0xc0
	mov sbuf,#0x42
	mov r7,#0
m3:	inc r7
	jnb ti,m3
	mov @r0,7
	inc r0
	mov @r0,tl1
	inc r0
	clr ti
	mov scon,#0x40
	mov sbuf,#0x43
	mov th1,#0xf0
	mov r7,#0
m4:	inc r7
	jnb ti,m4
	mov @r0,7
	inc r0
	clr ti
	clr tr1
	mov ie,#0xa0
	mov rcap2h,#0xff
	mov rcap2l,#0xc0
	mov th2,#0xff
	mov tl2,#0xf8
	setb tr2
	mov r7,#40
w1:	djnz r7,w1
	clr tr2
	mov t2con,#0x09
	mov tl2,#0
	mov th2,#0
	setb tr2
	nop
	nop
	clr p1.1
	setb p1.1
	nop
	clr tr2
	mov @r0,rcap2l
	inc r0
	mov @r0,rcap2h
	inc r0
	mov t2con,#0
	setb tr1
	mov ie,#0x81
	clr p3.2
	nop
	nop
	mov ie,#0
	clr tr1
	mov a,#0x07
	mov c,p
	mov 0x00,c
	inc a
	jb p,pp1
	mov @r0,#0xee
	inc r0
pp1:	push psw
	mov a,#3
	mov c,p
	mov 0x01,c
	push psw
halt:	sjmp halt
)";

// Timer 2's T2EX pin (P1.1) written while timer 2 does not take it, then
// taken: low before EXEN2 is set is no fall (no capture, EXF2 stays clear)
// until it rises and falls again. Once with the timers deferred, once with
// INT0 held low in level mode (EX0 off), which keeps them from being
// deferred at all. (s51 counts machine cycles with C/T2 set, so timer 2
// counting its T2 pin is checked against the data sheet in
// core_schedule_test instead.)
const char kStandardPins[] = R"(	.area CODE (ABS)
	.org 0
	ljmp main
	.org 0x40
pins:	mov p1,#0xff
	mov t2con,#0
	mov rcap2l,#0
	mov rcap2h,#0
	mov tl2,#0x10
	mov th2,#0x20
	clr p1.1         ; T2EX low, EXEN2 clear
	mov p1,#0xfd
	mov p1,#0xfd
	mov t2con,#0x0d  ; capture, EXEN2, TR2
	nop
	nop
	mov @r0,t2con
	inc r0
	mov @r0,rcap2l
	inc r0
	setb p1.1
	clr p1.1         ; a fall: capture
	nop
	mov @r0,t2con
	inc r0
	mov @r0,rcap2h
	inc r0
	mov t2con,#0
	mov p1,#0xff
	ret
main:	mov sp,#0x60
	mov r0,#0x30
	acall pins
	clr it0
	clr p3.2         ; INT0 low in level mode, not enabled
	acall pins
	setb p3.2
halt:	sjmp halt
)";

struct StandardCase {
  const char* name;
  const char* source;
  unsigned xlo, xhi;
  std::vector<unsigned> sfrs;
};

class Standard : public ::testing::TestWithParam<StandardCase> {};

TEST_P(Standard, AgreesWithS51) {
  REQUIRE_TOOL("s51", "sdas8051", "sdld");
  const StandardCase& c = GetParam();
  std::string dir = ScratchDir(std::string("crosscheck_std_") + c.name);
  ASSERT_TRUE(Assemble(dir, c.name, c.source)) << dir;
  Program p{.name = c.name,
            .halt = LabelAddress(dir, c.name, "halt"),
            .xlo = c.xlo,
            .xhi = c.xhi,
            .predecoded = true,
            .sfrs = c.sfrs,
            .standard_only = true};
  ASSERT_NE(p.halt, 0u);
  Compare(dir, p);
}

INSTANTIATE_TEST_SUITE_P(
    Crosscheck, Standard,
    ::testing::Values(
        StandardCase{"stdmem", kStandardMemory, 0x1200, 0x12FF, {0x80, 0x90, 0xA0, 0xB0}},
        StandardCase{"stdtmr", kStandardTimers, 0, 0x0F,
                     {0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0xA8, 0xB8, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD}},
        StandardCase{"stdser", kStandardSerial, 0, 0x0F, {0x87, 0x98, 0xA8}},
        StandardCase{"stdhold", kStandardHold, 0, 0x0F, {0x88, 0xA8, 0xB8}},
        StandardCase{"stdsched", kStandardSchedule, 0, 0x0F,
                     {0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x98, 0xA8, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD}},
        StandardCase{"stdjbc", kStandardJbc, 0, 0x0F, {0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x98, 0xA8}},
        StandardCase{"stdpins", kStandardPins, 0, 0x0F, {0x88, 0x90, 0xB0, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD}}),
    [](const ::testing::TestParamInfo<StandardCase>& i) { return std::string(i.param.name); });

}  // namespace
