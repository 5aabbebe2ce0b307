// sim51 against independent 8051 tools: the U listing against the d52
// disassembler, and programs run to a halt in sim51 and in the s51
// simulator of uCsim, comparing registers and memory afterwards. Each test
// skips when its tool is not installed.
//
// The comparisons allow only the ways in which sim51 is meant to differ:
// its own operand text (no radix marks, four-digit targets, its SFR and bit
// name tables), the 11-bit AJMP/ACALL target without the page, the parity
// bit never computed, and every @Ri operand in external RAM.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Have(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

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
      std::string rec = ":" + Hex2(unsigned(n)) + Hex4(a) + "00";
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
const char kLength[] =
    "1231121111111111" "3231121111111111" "3211221111111111" "3211221111111111"
    "2223221111111111" "2223221111111111" "2223221111111111" "2221232222222222"
    "2221132222222222" "3221221111111111" "2221112222222222" "2221333333333333"
    "2221121111111111" "2221131122222222" "1211121111111111" "1211121111111111";

int Length(unsigned op) { return kLength[op] - '0'; }

// ---------------------------------------------------------------------------
// Disassembly

// The register and bit names sim51 shows in instruction text.
const std::map<unsigned, std::string> kSfrNames = {
    {0xE0, "ACC"},   {0xF0, "B"},      {0xD0, "PSW"},    {0x81, "SP"},    {0x83, "DPH"},
    {0x82, "DPL"},   {0x80, "P0"},     {0x90, "P1"},     {0xA0, "P2"},    {0xB0, "P3"},
    {0xB8, "IP"},    {0xA8, "IE"},     {0x89, "TMOD"},   {0x88, "TCON"},  {0xC8, "T2CON"},
    {0x8C, "TH0"},   {0x8A, "TL0"},    {0x8D, "TH1"},    {0x8B, "TL1"},   {0xCD, "TH2"},
    {0xCC, "TL2"},   {0xCB, "RCAP2H"}, {0xCA, "RCAP2L"}, {0x98, "SCON"},  {0x99, "SBUF"}};

const std::map<unsigned, std::string> kBitNames = {
    {0x8F, "TF1"},  {0x8E, "TR1"},   {0x8D, "TF0"},  {0x8C, "TR0"},  {0x8B, "IE1"},
    {0x8A, "IT1"},  {0x89, "IE0"},   {0x88, "IT0"},  {0xCF, "TF2"},  {0xCE, "EXF2"},
    {0xCD, "RCLK"}, {0xCC, "TCLK"},  {0xCB, "EXEN2"}, {0xCA, "TR2"}, {0xC9, "C/T2"},
    {0xC8, "C/RL2"}, {0xAF, "EA"},   {0xAD, "ET2"},  {0xAC, "ES"},   {0xAB, "ET1"},
    {0xAA, "EX1"},  {0xA9, "ET0"},   {0xA8, "EX0"},  {0xBD, "PT2"},  {0xBC, "PS"},
    {0xBB, "PT1"},  {0xBA, "PX1"},   {0xB9, "PT0"},  {0xB8, "PX0"},  {0x9F, "SM0"},
    {0x9E, "SM1"},  {0x9D, "SM2"},   {0x9C, "REN"},  {0x9B, "TB8"},  {0x9A, "RB8"},
    {0x99, "TI"},   {0x98, "RI"},    {0xD4, "RS1"},  {0xD3, "RS0"},  {0xD2, "OV"},
    {0xD0, "P"},    {0xD5, "F0"},    {0xD7, "CY"},   {0xD6, "AC"}};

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

  // The instruction as sim51 writes it.
  std::string Render(const D52Line& l) {
    static const char* kKeywords[] = {"a",  "c",  "ab", "dptr", "@dptr", "@a+dptr", "@a+pc",
                                      "@r0", "@r1", "r0", "r1", "r2",   "r3",    "r4",
                                      "r5", "r6", "r7"};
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
        if (n[0] == 'X') v = unsigned(std::stoul(n.substr(1), nullptr, 16));
        else if (!D52Number(n, &v)) error = "immediate " + t;
        char b[8];
        std::snprintf(b, sizeof b, "#%X", v);
        shown = b;
      } else if (t[0] == 'X') {
        v = unsigned(std::stoul(t.substr(1), nullptr, 16));
        if (m == "ajmp" || m == "acall") v &= 0x7FF;
        shown = Hex4(v);
      } else if (t[0] == '/') {
        if (!Bit(t.substr(1), &v)) error = "bit " + t;
        shown = "/" + BitText(v);
      } else if (bitops || movc) {
        if (!Bit(t, &v)) error = "bit " + t;
        shown = BitText(v);
      } else {
        if (!Byte(t, &v)) error = "direct " + t;
        shown = DirectText(v);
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

TEST(Crosscheck, DisassemblyAgreesWithD52) {
  if (!Have("d52")) GTEST_SKIP() << "d52 is not installed";
  // Every opcode with every operand pair from 0x0100; every direct address
  // (MOV A,a) and every bit address (SETB b) from 0x2000, which also names
  // them in d52's terms.
  const unsigned kStream = 0x100, kNames = 0x2000;
  Bytes stream, names;
  std::vector<unsigned> starts;
  for (unsigned op = 0; op < 256; ++op) {
    for (const auto& p : kOperands) {
      if (op != 0xA5) starts.push_back(kStream + unsigned(stream.size()));
      stream.push_back(uint8_t(op));
      for (int k = 1; k < Length(op); ++k) stream.push_back(p[k - 1]);
    }
  }
  for (unsigned v = 0; v < 256; ++v) names.insert(names.end(), {0xE5, uint8_t(v)});
  for (unsigned v = 0; v < 256; ++v) names.insert(names.end(), {0xD2, uint8_t(v)});
  ASSERT_LT(kStream + stream.size(), kNames);

  std::string dir = ScratchDir("crosscheck_d52");
  WriteFile(dir + "/PROG.HEX", IntelHex({{kStream, stream}, {kNames, names}}));
  Shell(dir, "d52 -d -h PROG.HEX >/dev/null");
  std::map<unsigned, D52Line> d52 = ParseD52(ReadFile(dir + "/PROG.d52"));
  ASSERT_FALSE(d52.empty()) << "no d52 listing in " << dir;

  D52Reader reader;
  for (unsigned v = 0; v < 256; ++v) {
    auto byte = d52.find(kNames + 2 * v), bit = d52.find(kNames + 512 + 2 * v);
    ASSERT_TRUE(byte != d52.end() && byte->second.ops.size() == 2) << v;
    ASSERT_TRUE(bit != d52.end() && bit->second.ops.size() == 1) << v;
    unsigned n;
    if (!D52Number(byte->second.ops[1], &n)) reader.bytes[byte->second.ops[1]] = v;
    if (bit->second.ops[0].find('.') == std::string::npos) reader.bits[bit->second.ops[0]] = v;
  }

  std::string script = std::string(kStartN) + "L PROG.HEX\nU " + Hex4(kStream) + " " +
                       Hex4(unsigned(kStream + stream.size() - 1)) + "\nQUIT\n";
  SimRun run = RunSim(script, {}, dir, false);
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
  int compared = 0, shown = 0;
  for (unsigned a : starts) {
    auto d = d52.find(a);
    if (d == d52.end()) continue;
    ++compared;
    reader.error.clear();
    std::string want = reader.Render(d->second);
    EXPECT_TRUE(reader.error.empty()) << Hex4(a) << ": d52 operand " << reader.error;
    if (sim[a] != want && shown++ < 40) {
      ADD_FAILURE() << Hex4(a) << " " << Hex2(stream[a - kStream]) << ": sim51 '" << sim[a]
                    << "', d52 '" << want << "'";
    }
  }
  EXPECT_EQ(shown, 0) << "instructions that differ";
  EXPECT_GT(compared, int(starts.size()) * 9 / 10);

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

}  // namespace
