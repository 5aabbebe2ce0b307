// The board's model against the drawing at every change: the same script run
// by the program and by its reference build (which draws each device as soon
// as its bytes change and blits console cells at once) must give the same
// transcript and, at every screenshot point, the same screen, byte for byte.
//
// The scripts run the example programs and small generated programs that
// write the wired ports in bursts, with screenshots after varied waits, keys
// during the runs, SET to other areas between runs and the console commands
// that draw the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

const std::string kExamples = SIM51_SOURCE_DIR "/examples/";

// Intel HEX of `bytes` at address 0.
std::string Hex(const std::vector<int>& bytes) {
  std::string out;
  char buf[16];
  for (unsigned at = 0; at < bytes.size(); at += 16) {
    const unsigned n = std::min(16u, unsigned(bytes.size()) - at);
    unsigned sum = n + (at >> 8) + (at & 0xFF);
    std::snprintf(buf, sizeof buf, ":%02X%04X00", n & 0xFF, at & 0xFFFF);
    out += buf;
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", bytes[at + i] & 0xFF);
      out += buf;
      sum += unsigned(bytes[at + i] & 0xFF);
    }
    std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out += buf;
  }
  return out + ":00000001FF\r\n";
}

// Programs that write wired ports in bursts (default wiring: the digit bank
// and rows 0-7 on P1, the 16x80 matrix's column on P3, rows 8-15 on P2).
const std::vector<int> kBankBurst = {
    0x74, 0x00,        // mov a,#0
    0xF5, 0x90,        // L: mov p1,a      place = high nibble (8..F: none)
    0x24, 0x13,        // add a,#13h       every byte in turn
    0x80, 0xFA,        // sjmp L
};
const std::vector<int> kColumnBurst = {
    0x78, 0x00,        // mov r0,#0        column
    0x79, 0x00,        // mov r1,#0        rows pattern
    0x88, 0xB0,        // L: mov p3,r0
    0x89, 0x90,        // mov p1,r1
    0xE9,              // mov a,r1
    0xF4,              // cpl a
    0xF5, 0xA0,        // mov p2,a
    0x08,              // inc r0
    0x09,              // inc r1
    0xB8, 0x5A, 0xF3,  // cjne r0,#90,L    columns 80 to 89 address none
    0x78, 0x00,        // mov r0,#0
    0x80, 0xEF,        // sjmp L
};
const std::vector<int> kSerialBurst = {
    0x75, 0x98, 0x40,  // mov scon,#40h    mode 1
    0x74, 0x08,        // mov a,#8
    0xF5, 0x99,        // L: mov sbuf,a    08 to 7F: CR, LF, text, wraps, scrolls
    0x04,              // inc a
    0xB4, 0x80, 0xFA,  // cjne a,#80h,L
    0x74, 0x08,        // mov a,#8
    0x80, 0xF6,        // sjmp L
};

struct Scenario {
  const char* name;
  std::string files;   // "NAME.HEX" of examples/ to copy, or "" for a generated one
  std::vector<int> program;
  std::string script;  // after the start-up; {SHOT}s are numbered by Shots()
};

// A run with screenshots after waits of varied length.
std::string Shots(const char* prefix, std::initializer_list<int> waits) {
  std::string s;
  int k = 0;
  for (int w : waits) s += "{WAIT " + std::to_string(w) + "}{SHOT " + prefix + std::to_string(k++) + ".png}";
  return s;
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> v;
  for (const char* c : {"", "C"}) {
    auto ex = [&](const char* base, const std::string& run) {
      std::string file = std::string(base) + c + ".HEX";
      v.push_back({nullptr, file, {}, "L " + file + "\nG\n{RUN}" + run + "{ESC}\n{SHOT end.png}SWAP\nSWAP\n"});
    };
    ex("CHASER", Shots("s", {1, 7, 300, 4000, 65000, 123}));
    ex("COUNTER", Shots("s", {3, 900, 20000, 70001, 5}));
    ex("DIGITS", Shots("s", {2, 50, 5000, 77777, 300000, 1}));
    ex("MATRIX", Shots("s", {1, 10, 100, 1000, 5000, 20000, 3}));
    ex("KEYPAD", Shots("s", {2000, 1}) + "{F3}{WAIT 200}5" + Shots("k", {1, 300, 5}) + "a" +
                     Shots("m", {2, 500}) + "{F1}3{WAIT 40}");
    ex("DIPLED", "{WAIT 2000}{F1}{WAIT 100}0" + Shots("d", {1, 99}) + "7{WAIT 100}{F2}5" + Shots("e", {3, 50}));
    ex("ECHO", Shots("s", {10, 3000}) + "{F4}{WAIT 100}H" + Shots("h", {1, 299}) + "i{WAIT 300}{ENTER}" +
                   Shots("n", {7, 300}));
    ex("EXTINT", Shots("s", {2000}) + "{F5}" + Shots("a", {1, 300}) + "{F6}{WAIT 300}{F6}" + Shots("b", {2, 300}));
  }
  const std::string gen = "L GEN.HEX\n";
  v.push_back({"bank", "", kBankBurst,
               gen + "G\n{RUN}" + Shots("s", {1, 2, 3, 5, 8, 13, 21, 400, 9999}) + "{ESC}\n" +
                   // The bank moved to the accumulator (area 0, E0), then to
                   // external RAM that nothing writes.
                   "SET SEG3\n0\nE0\nG0\n{RUN}" + Shots("e", {1, 3, 77, 1000}) + "{ESC}\n" +
                   "SET SEG3\n1\n100\nG0\n{RUN}" + Shots("x", {5, 500}) + "{ESC}\n{SHOT end.png}CLS\n" +
                   // A trace and a listing that scroll the console.
                   "T0 40\n{SHOT t.png}U 0\nP\n{SHOT u.png}CLS\n"});
  v.push_back({"columns", "", kColumnBurst,
               gen + "G\n{RUN}" + Shots("s", {1, 4, 9, 16, 79, 80, 81, 240, 241, 1000, 4321}) + "{ESC}\n" +
                   // Column number from external RAM (always 0), rows as before.
                   "SET DOT16\n1\n100\n90\nA0\nG0\n{RUN}" + Shots("x", {1, 7, 200}) + "{ESC}\n" +
                   "CLOSE DOT16\nOPEN DOT16\nG0\n{RUN}" + Shots("o", {2, 90}) + "{ESC}\n{SHOT end.png}\n"});
  v.push_back({"serial", "", kSerialBurst,
               gen + "G\n{RUN}" + Shots("s", {1, 2, 3, 10, 40, 41, 120, 121, 250, 251, 900, 4000}) + "{ESC}\n" +
                   // LED bar 2 on SBUF: it reads the byte before it goes out.
                   "SET LED2\n0\n99\nG\n{RUN}" + Shots("l", {1, 2, 33}) + "{ESC}\nCLS\nG\n{RUN}" +
                   Shots("c", {1, 50}) + "{ESC}\nSWAP\nG\n{RUN}{WAIT 300}{ESC}\nSWAP\n{SHOT end.png}\n"});
  // The generated ones again, stepped from the pre-decoded list.
  static const char* const kCompiled[] = {"bank_compiled", "columns_compiled", "serial_compiled"};
  const size_t first = v.size() - 3;
  for (size_t i = 0; i < 3; ++i) {
    Scenario c = v[first + i];
    c.name = kCompiled[i];
    c.script.insert(gen.size(), "COMPILE\n0\n7FF\n");
    v.push_back(c);
  }
  return v;
}

struct Named {
  Scenario s;
};
void PrintTo(const Named& n, std::ostream* os) { *os << (n.s.name ? n.s.name : n.s.files.c_str()); }

class BoardModel : public ::testing::TestWithParam<Named> {};

std::vector<std::string> ShotFiles(const std::string& script) {
  std::vector<std::string> files;
  for (size_t p = script.find("{SHOT "); p != std::string::npos; p = script.find("{SHOT ", p + 1))
    files.push_back(script.substr(p + 6, script.find('}', p) - p - 6));
  return files;
}

TEST_P(BoardModel, ScreensEqualTheDrawingAtEveryChange) {
  const Scenario& sc = GetParam().s;
  const std::string script = std::string(kStartN) + sc.script + "QUIT\nN\n";
  std::vector<SimRun> runs;
  for (const char* bin : {SIM51_BIN, SIM51_REFERENCE_BIN}) {
    std::string dir = ScratchDir(std::string("model_") + (sc.name ? sc.name : sc.files) +
                                 (bin == std::string(SIM51_BIN) ? "" : "_ref"));
    if (sc.files.empty())
      WriteFile(dir + "/GEN.HEX", Hex(sc.program));
    else
      WriteFile(dir + "/" + sc.files, ReadFile(kExamples + sc.files));
    runs.push_back(RunSim(script, {}, dir, true, bin));
  }
  ASSERT_EQ(runs[0].exit_code, 0) << runs[0].err;
  ASSERT_EQ(runs[1].exit_code, 0) << runs[1].err;
  EXPECT_EQ(runs[0].out, runs[1].out);
  std::vector<std::string> files = ShotFiles(script);
  files.push_back("screen.png");
  ASSERT_GE(files.size(), 3u);
  for (const std::string& f : files) {
    std::string a = ReadFile(runs[0].dir + "/" + f), b = ReadFile(runs[1].dir + "/" + f);
    ASSERT_FALSE(b.empty()) << f;
    EXPECT_TRUE(a == b) << f << " differs from the drawing at every change";
  }
}

std::vector<Named> All() {
  std::vector<Named> v;
  for (auto& s : Scenarios()) v.push_back({s});
  return v;
}

std::string Name(const ::testing::TestParamInfo<Named>& i) {
  std::string n = i.param.s.name ? i.param.s.name : i.param.s.files;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Scripts, BoardModel, ::testing::ValuesIn(All()), Name);

}  // namespace
