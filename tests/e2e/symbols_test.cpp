// Symbols and C source lines of a program built by SDCC with --debug: the
// program is compiled here, and what the simulator shows is checked against
// what SDCC wrote in its own files (the NoICE file's addresses, the debug
// file's line records, the C source's text).

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

const char* kProgram =
    "#include <8051.h>\n"
    "unsigned char total;\n"
    "unsigned char add(unsigned char a, unsigned char b)\n"
    "{\n"
    "    return a + b;\n"
    "}\n"
    "void main(void)\n"
    "{\n"
    "    unsigned char i;\n"
    "    for (i = 0; i < 3; i++)\n"
    "        total = add(total, i);\n"
    "    P1 = total;\n"
    "    while (1);\n"
    "}\n";

// Builds prog.c in `dir` into PROG.HEX with prog.map, prog.cdb and prog.noi
// beside it.
bool Build(const std::string& dir) {
  WriteFile(dir + "/prog.c", kProgram);
  std::string cmd = "cd '" + dir +
                    "' && sdcc -mmcs51 --model-small --debug -Wl-j prog.c >/dev/null 2>&1"
                    " && packihx prog.ihx > PROG.HEX 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// DEF name 0xADDR lines of SDCC's NoICE file.
std::map<std::string, unsigned> NoiAddresses(const std::string& path) {
  std::map<std::string, unsigned> out;
  std::istringstream in(ReadFile(path));
  std::string def, name, addr;
  while (in >> def) {
    if (def != "DEF") continue;
    in >> name >> addr;
    out[name] = unsigned(std::stoul(addr, nullptr, 16));
  }
  return out;
}

// L:C$file$line$...:ADDR records of the debug file: address -> line.
std::multimap<unsigned, int> CdbLines(const std::string& path) {
  std::multimap<unsigned, int> out;
  for (const std::string& l : Lines(ReadFile(path))) {
    if (l.rfind("L:C$", 0) != 0) continue;
    size_t a = l.find('$', 4), b = l.find('$', a + 1);
    out.emplace(unsigned(std::stoul(l.substr(l.rfind(':') + 1), nullptr, 16)),
                std::stoi(l.substr(a + 1, b - a - 1)));
  }
  return out;
}

std::string Hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

bool Has(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}

class SdccSymbols : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("sdcc", "packihx");
    dir = ScratchDir(std::string("symbols_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(Build(dir));
    noi = NoiAddresses(dir + "/prog.noi");
    ASSERT_TRUE(noi.count("_main") && noi.count("_add") && noi.count("_total"));
  }
  std::string dir;
  std::map<std::string, unsigned> noi;
};

TEST_F(SdccSymbols, ListingAndBreakpointsByName) {
  const std::string script = std::string(kStartN) + "L PROG.HEX\nU _MAIN\nH1 _ADD\nH3 main\nU _NOPE\n";
  SimRun r = RunSim(script, {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::vector<std::string> load = Block(r.out, "L PROG.HEX");
  ASSERT_GE(load.size(), 3u);
  EXPECT_NE(load[2].find(" C lines from prog.map, prog.cdb"), std::string::npos) << load[2];

  // The listing opens with the label and the two C lines that share the
  // function's first address; the call names its target.
  std::vector<std::string> u = Block(r.out, "U _MAIN");
  ASSERT_GE(u.size(), 4u);
  EXPECT_EQ(u[1], "_main:");
  EXPECT_EQ(u[2], "; prog.c:7: void main(void)");
  EXPECT_EQ(u[3], "; prog.c:10: for (i = 0; i < 3; i++)");
  EXPECT_EQ(u[4].substr(0, 4), Hex4(noi["_main"]));
  bool call = false, data = false;
  for (const std::string& l : u) {
    if (l.find("LCALL " + Hex4(noi["_add"]) + " ; _add") != std::string::npos) call = true;
    if (l.find(" ; _total") != std::string::npos) data = true;
  }
  EXPECT_TRUE(call);
  EXPECT_TRUE(data);
  EXPECT_TRUE(Has(u, "; prog.c:11: total = add(total, i);"));

  EXPECT_EQ(Block(r.out, "H1 _ADD"), std::vector<std::string>{"Break Point 1 :" + Hex4(noi["_add"])});
  EXPECT_EQ(Block(r.out, "H3 main"), std::vector<std::string>{"Break Point 3 :" + Hex4(noi["_main"])});
  EXPECT_EQ(Block(r.out, "U _NOPE"), (std::vector<std::string>{"", "No symbol _NOPE"}));
}

TEST_F(SdccSymbols, StepOverCLinesAndTraceNamesTheFunction) {
  std::string script = std::string(kStartN) + "L PROG.HEX\nH1 _MAIN\nG0\nH0\n";
  for (int i = 0; i < 8; ++i) script += "P\n";
  script += "H1 _ADD\nG0\nT\n";
  SimRun r = RunSim(script, {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Each P ends at the first address of a C line of main, which it names:
  // the loop's body and its increment by turns, then the lines after it.
  const std::multimap<unsigned, int> lines = CdbLines(dir + "/prog.cdb");
  const int want[] = {11, 10, 11, 10, 11, 10, 12, 13};
  const std::vector<std::string> source = Lines(kProgram);
  for (int i = 0; i < 8; ++i) {
    std::vector<std::string> b = Block(r.out, "P", i);
    ASSERT_GE(b.size(), 6u);
    const std::string& line = source[size_t(want[i] - 1)];
    const std::string text = line.substr(line.find_first_not_of(' '));
    EXPECT_EQ(b[4], "; prog.c:" + std::to_string(want[i]) + ": " + text) << "P " << i;
    const unsigned pc = unsigned(std::stoul(b[5].substr(0, 4), nullptr, 16));
    bool recorded = false;
    auto range = lines.equal_range(pc);
    for (auto it = range.first; it != range.second; ++it) recorded |= it->second == want[i];
    EXPECT_TRUE(recorded) << "P " << i << " stopped at " << b[5];
    EXPECT_NE(b[5].find("<_main"), std::string::npos) << b[5];
  }

  // G from the start stops in add, which T then steps in: both name it.
  std::vector<std::string> g = Block(r.out, "G0", 1);
  ASSERT_FALSE(g.empty());
  EXPECT_NE(g.back().find("<_add>"), std::string::npos) << g.back();
  std::vector<std::string> t = Block(r.out, "T");
  ASSERT_FALSE(t.empty());
  EXPECT_NE(t.back().find("<_add+"), std::string::npos) << t.back();
}

TEST_F(SdccSymbols, WithoutSymbolFilesNothingChanges) {
  // The HEX file alone: L, U and T print what they print for any program.
  const std::string alone = ScratchDir("symbols_alone");
  ASSERT_EQ(std::system(("cp '" + dir + "/PROG.HEX' '" + alone + "/'").c_str()), 0);
  const std::string script = std::string(kStartN) + "L PROG.HEX\nU 6A\nT 6A\n";
  SimRun r = RunSim(script, {}, alone);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Block(r.out, "L PROG.HEX"), (std::vector<std::string>{"", "Load Complete"}));
  for (const std::string& l : Block(r.out, "U 6A")) EXPECT_EQ(l.find(';'), std::string::npos) << l;
  for (const std::string& l : Block(r.out, "T 6A")) EXPECT_EQ(l.find('<'), std::string::npos) << l;

  // --symbols names a file: its names serve, L looks for nothing beside.
  SimRun s = RunSim(std::string(kStartN) + "L PROG.HEX\nH1 _ADD\n", {"--symbols", dir + "/prog.noi"}, alone);
  ASSERT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(Block(s.out, "H1 _ADD"), std::vector<std::string>{"Break Point 1 :" + Hex4(this->noi["_add"])});
}

TEST_F(SdccSymbols, FilesOfAnotherProgramAreNotRead) {
  // An assembly build named as the C source: prog.ihx beside the symbol
  // files is not what PROG.HEX holds.
  WriteFile(dir + "/PROG.HEX", ReadFile(SIM51_SOURCE_DIR "/examples/CHASER.HEX"));
  SimRun r = RunSim(std::string(kStartN) + "L PROG.HEX\nU 0\n", {}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Block(r.out, "L PROG.HEX"),
            (std::vector<std::string>{"", "Load Complete", "Symbols not read: prog.ihx beside them holds another program"}));
  for (const std::string& l : Block(r.out, "U 0")) {
    if (!l.empty()) {
      EXPECT_EQ(l.find(':'), 5u) << l;  // instruction lines only
    }
  }
}


// A symbol file, or a C source that a .cdb names, that is a device or a
// named pipe is refused at once, as the other readers refuse one: neither
// --symbols, nor L with such a file beside the HEX file, waits on it.
TEST(SymbolFiles, DevicesAndPipesAreRefusedAtOnce) {
  const std::string dir = ScratchDir("symbols_devices");
  ASSERT_EQ(mkfifo((dir + "/pipe.cdb").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/src.c").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/PROG.MAP").c_str(), 0600), 0);
  WriteFile(dir + "/PROG.HEX", ":0200000080FE80\r\n:00000001FF\r\n");
  WriteFile(dir + "/names.cdb",
            "M:p\nS:G$main$0_0$0({2}DF,SV:S),C,0,0\nL:G$main$0$0:0\n"
            "L:C$src.c$1$0_0$2:0\nL:C$/dev/zero$2$0_0$2:0\n");
  struct Case {
    const char* symbols;
    int status;
    const char* err;  // standard error, whole
  } const cases[] = {
      {"/dev/zero", 1, "sim51: cannot read /dev/zero: it is not a regular file\n"},
      {"pipe.cdb", 1, "sim51: cannot read pipe.cdb: it is not a regular file\n"},
      {"names.cdb", 0, ""},  // the sources stay unread
      {"", 0, ""},           // L PROG.HEX with the pipe PROG.MAP beside it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols);
    std::vector<std::string> args;
    if (*c.symbols) args = {"--symbols", c.symbols};
    SimRun r = RunSimLimited(std::string(kStartN) + "L PROG.HEX\nU 0 1\n", args, dir, RLIM_INFINITY);
    EXPECT_EQ(r.exit_code, c.status) << r.err;  // 128 + SIGALRM when it waits
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
      EXPECT_NE(r.out.find("SJMP 0000"), std::string::npos) << r.out;
    }
  }
}

// An assembly program linked by sdld: an LJMP at 0000, the labels at 0100,
// 0104 and 0108. Either of its symbol files alone names the PC alike.
TEST(AsmSymbols, TraceNamesTheNearestLabelFromMapOrNoi) {
  REQUIRE_TOOL("sdas8051", "sdld", "packihx");
  const std::string build = ScratchDir("symbols_asm");
  WriteFile(build + "/prog.asm",
            "        .area CSEG (ABS,CODE)\n"
            "        .org 0\n"
            "        ljmp start\n"
            "        .org 0x100\n"
            "start::\n"
            "        mov a,#1\n"
            "        mov r7,#3\n"
            "wait::  nop\n"
            "        nop\n"
            "        djnz r7,wait\n"
            "loop::  inc a\n"
            "        sjmp loop\n");
  ASSERT_EQ(std::system(("cd '" + build +
                         "' && sdas8051 -plosgff prog.rel prog.asm >/dev/null 2>&1"
                         " && sdld -muwx -j -i prog.ihx prog.rel >/dev/null 2>&1"
                         " && packihx prog.ihx > PROG.HEX 2>/dev/null")
                            .c_str()),
            0);
  // From 00FE: 00FF below the first label, then a label's own address and
  // the addresses between labels, and the loop's jump back.
  const std::vector<std::string> want = {
      "00FF :  00         NOP",
      "0100 :  74 01      MOV A,#1  <start>",
      "0102 :  7F 03      MOV R7,#3  <start+2>",
      "0104 :  00         NOP  <wait>",
      "0105 :  00         NOP  <wait+1>",
      "0106 :  DF FC      DJNZ R7,0104 ; wait <wait+2>",
      "0104 :  00         NOP  <wait>",
  };
  for (const char* file : {"prog.map", "prog.noi"}) {
    const std::string dir = ScratchDir(std::string("symbols_asm_") + file);
    for (const char* f : {"PROG.HEX", "prog.ihx", file})
      ASSERT_EQ(std::system(("cp '" + build + "/" + f + "' '" + dir + "/'").c_str()), 0);
    SimRun r = RunSim(std::string(kStartN) + "L PROG.HEX\nT0FE+7\n", {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Block(r.out, "L PROG.HEX").back(), std::string("3 symbols from ") + file);
    std::vector<std::string> got;
    for (const std::string& l : Block(r.out, "T0FE+7"))
      if (l.size() > 6 && l.compare(4, 3, " : ") == 0) got.push_back(l);
    EXPECT_EQ(got, want) << file;
  }
}

}  // namespace
