// The example programs of examples/, each run headless with a keystroke
// script and checked by the board pixels of its screenshots and by the
// memory that it keeps.
//
// Every example is run from its assembly HEX file (NAME.HEX) and from its C
// HEX file (NAMEC.HEX) as committed, both decoded step by step and from the
// pre-decoded list of COMPILE; when the build has rebuilt them from the
// sources with SDCC and they differ from the committed ones, the rebuilt
// files are run as well. The rebuilt variants need SDCC's tools: without
// them they skip, or fail with SIM51_REQUIRE_TOOLS=1; a rebuilt file that
// equals the committed one is skipped either way, as the committed variant
// runs the same bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

const std::string kExamples = SIM51_SOURCE_DIR "/examples/";

// <build>/examples/hex, from the path of the program (<build>/app/sim51).
std::string BuiltDir() {
  std::string bin = SIM51_BIN;
  size_t p = bin.rfind('/');
  p = bin.rfind('/', p == 0 ? 0 : p - 1);
  return bin.substr(0, p) + "/examples/hex/";
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

struct Variant {
  const char* label;
  bool c;        // the C build (NAMEC.HEX) rather than the assembly one
  bool built;    // rebuilt in the build tree rather than committed
  bool compile;  // run from the pre-decoded list (COMPILE 0 to 7FF)
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.label; }

const Variant kVariants[] = {
    {"asm", false, false, false},
    {"c", true, false, false},
    {"asm_compiled", false, false, true},
    {"c_compiled", true, false, true},
    {"built_asm", false, true, false},
    {"built_c", true, true, false},
};

// The HEX file of `base` for a variant; empty when the variant has nothing
// of its own to run (not built, or the same bytes as the committed file).
std::string HexFor(const std::string& base, const Variant& v, std::string* name) {
  *name = base + (v.c ? "C" : "") + ".HEX";
  std::string committed = kExamples + *name;
  if (!v.built) return committed;
  std::string built = BuiltDir() + *name;
  if (!Exists(built) || ReadFile(built) == ReadFile(committed)) return "";
  return built;
}

// ---- what the board shows -------------------------------------------------

// LED bar drawn at (10, y): bit 7 is the leftmost LED. -1 when a LED is
// neither lit (4) nor dark (7).
int LedByte(const Shot& s, int y) {
  int v = 0;
  for (int i = 0; i < 8; ++i) {
    int c = s.at(15 + 20 * i, y + 5);
    if (c == 4)
      v |= 0x80 >> i;
    else if (c != 7)
      return -1;
  }
  return v;
}

// Segment byte of a half-size digit drawn at (x, y): one pixel on each
// segment's line, lit 12, dark 7; -1 for anything else.
int SegByte(const Shot& s, int x, int y) {
  static const int at[8][2] = {{13, 4},  {22, 13}, {22, 31}, {13, 40},
                               {4, 31},  {4, 13},  {13, 22}, {24, 38}};
  int v = 0;
  for (int b = 0; b < 8; ++b) {
    int c = s.at(x + at[b][0], y + at[b][1]);
    if (c == 12)
      v |= 1 << b;
    else if (c != 7)
      return -1;
  }
  return v;
}

// The examples' segment bytes of the hexadecimal digits.
const int kHexSegs[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                          0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

int Digit1(const Shot& s) { return SegByte(s, 20, 330); }
int Digit2(const Shot& s) { return SegByte(s, 60, 330); }

// Value shown by place p (0 rightmost) of the decoded digit bank, by the
// bank's own segment table; -1 when the picture is none of its shapes.
int BankValue(const Shot& s, int p) {
  static const int table[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7C, 0x07,
                                0x7F, 0x67, 0x58, 0x4C, 0x62, 0x69, 0x78, 0x00};
  int seg = SegByte(s, 290 + (7 - p) * 30, 350);
  for (int v = 0; v < 16; ++v)
    if (table[v] == seg) return v;
  return -1;
}

// A dot of the 16x80 matrix: 1 lit (14), 0 dark (7), -1 anything else.
int Dot16(const Shot& s, int col, int row) {
  int c = s.at(281 + 4 * col, 281 + 4 * row);
  return c == 14 ? 1 : c == 7 ? 0 : -1;
}

// The 8x8 cell of the serial view's line `line`, column `col`: one bit per
// pixel drawn in the view's text colour (13).
uint64_t SerialCell(const Shot& s, int line, int col) {
  uint64_t m = 0;
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8; ++dx)
      if (s.at(285 + 8 * col + dx, 405 + 13 * line + dy) == 13) m |= uint64_t(1) << (dy * 8 + dx);
  return m;
}

// ---- what memory holds ----------------------------------------------------

// The byte at `addr` in the last dump row that shows it ("AAAA:" label,
// bytes from column 8, three columns each); -1 when no row shows it.
int DumpByte(const std::string& out, unsigned addr) {
  char label[16];
  std::snprintf(label, sizeof label, "%04X:", addr & ~0xFu);
  int v = -1;
  for (const auto& line : Lines(out)) {
    if (line.compare(0, 5, label) != 0) continue;
    size_t col = 8 + (addr & 0xF) * 3;
    if (line.size() < col + 2) continue;
    v = int(std::strtol(line.substr(col, 2).c_str(), nullptr, 16));
  }
  return v;
}

// "<stem><i>.png", the name of the i-th screenshot of a run.
std::string ShotName(const char* stem, size_t i) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%zu.png", stem, i);
  return b;
}

std::string Hex2(int v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// ---- running --------------------------------------------------------------

class Example : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (!GetParam().built) return;
    // What the build rebuilds the examples with (examples/CMakeLists.txt).
    REQUIRE_TOOL("sdcc", "sdas8051", "sdld", "packihx");
    // With the tools there, the build has rebuilt every example.
    ASSERT_TRUE(Exists(BuiltDir() + "CHASER.HEX")) << "the examples were not rebuilt in " << BuiltDir();
  }

  // Copies the variant's HEX file of `base` into a fresh directory; false
  // when the variant has nothing to run.
  bool Prepare(const std::string& base) {
    std::string path = HexFor(base, GetParam(), &hex_);
    if (path.empty()) return false;
    // One directory per test: ctest runs the tests side by side.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : test)
      if (ch == '/') ch = '_';
    dir_ = ScratchDir("ex_" + test);
    WriteFile(dir_ + "/" + hex_, ReadFile(path));
    return true;
  }

  // Start-up, then the program loaded; `pace` (when not negative) goes into
  // the pace byte at ROM 07F0 that the examples with delays wait by.
  std::string Load(int pace = -1) const {
    std::string s = std::string(kStartN) + "L " + hex_ + "\n";
    if (GetParam().compile) s += "COMPILE\n0\n7FF\n";
    if (pace >= 0) s += "EP 7F0\n" + Hex2(pace) + "\n\n";
    return s;
  }

  SimRun Run(const std::string& script, const std::vector<std::string>& extra = {}) {
    SimRun r = RunSim(script, extra, dir_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Load Complete"), std::string::npos) << r.out;
    return r;
  }

  Shot ShotOf(const std::string& file) const {
    Shot s;
    EXPECT_TRUE(LoadShot(dir_ + "/" + file, s)) << file;
    if (s.w < 640 || s.h < 480) {
      ADD_FAILURE() << file << " is " << s.w << "x" << s.h;
      s.w = 640;
      s.h = 480;
      s.index.assign(640 * 480, 0);
    }
    return s;
  }

  std::string hex_, dir_;
};

int OneHotPlace(int v) {
  for (int i = 0; i < 8; ++i)
    if (v == (1 << i)) return i;
  return -1;
}

// One LED at a time, moving left by one place per step. At pace 1 a step
// is one unit of the delay loop, MOV R6,#28 and 28 x (MOV R5,#177,
// 177 x DJNZ, DJNZ), NOP and DJNZ: 5015 instructions, and 11 around it
// (chaser.asm) or 13 (SDCC's code of chaser.c). 17600 of them are between
// 3 and 4 steps in either build.
TEST_P(Example, ChaserRunsOneLightToTheLeft) {
  if (!Prepare("CHASER")) GTEST_SKIP() << "rebuilt as committed";
  Run(Load(1) + "G\n{RUN}{WAIT 100000}{SHOT a.png}{WAIT 17600}{SHOT b.png}{ESC}\n");
  int a = LedByte(ShotOf("a.png"), 280), b = LedByte(ShotOf("b.png"), 280);
  int pa = OneHotPlace(a), pb = OneHotPlace(b);
  ASSERT_GE(pa, 0) << "LED bar 1 shows " << a;
  ASSERT_GE(pb, 0) << "LED bar 1 shows " << b;
  int moved = (pb - pa + 8) % 8;
  EXPECT_TRUE(moved == 3 || moved == 4) << "from bit " << pa << " to bit " << pb;
}

// Wired as the README shows (SET LED2 to area 0, address 90), LED bar 2
// follows the chaser as well.
TEST_P(Example, ChaserOnBothBarsAfterSet) {
  if (!Prepare("CHASER")) GTEST_SKIP() << "rebuilt as committed";
  Run(Load(1) + "SET LED2\n0\n90\nG\n{RUN}{WAIT 150000}{ESC}\n");
  Shot s = ShotOf("screen.png");
  int one = LedByte(s, 280);
  EXPECT_GE(OneHotPlace(one), 1) << one;
  EXPECT_EQ(LedByte(s, 300), one);
}

// The count climbs once per step; the digits show it in decimal.
TEST_P(Example, CounterShowsTheCountInDecimal) {
  if (!Prepare("COUNTER")) GTEST_SKIP() << "rebuilt as committed";
  SimRun r = Run(Load(1) + "G\n{RUN}{WAIT 800000}{ESC}\nD 100 10F\n");
  int n = DumpByte(r.out, 0x100);
  ASSERT_GE(n, 10) << r.out;
  ASSERT_LT(n, 100);
  Shot s = ShotOf("screen.png");
  // The digits are written just before the count is stored: they show the
  // count, or the one before it when the run stopped in between.
  int tens = Digit1(s), units = Digit2(s);
  bool now = tens == kHexSegs[n / 10] && units == kHexSegs[n % 10];
  bool before = tens == kHexSegs[(n - 1) / 10] && units == kHexSegs[(n - 1) % 10];
  EXPECT_TRUE(now || before) << "count " << n << ", digits " << tens << " " << units;
}

// Each key pressed on the keypad (F3) comes up on digit 2 as a hex digit.
TEST_P(Example, KeypadShowsEachKeyOnDigit2) {
  if (!Prepare("KEYPAD")) GTEST_SKIP() << "rebuilt as committed";
  struct Press {
    const char* key;
    int value;
  };
  const Press presses[] = {{"5", 5}, {"a", 10}, {"F", 15}, {"0", 0}, {"C", 12}, {"3", 3}, {"9", 9}};
  std::string run = "{RUN}{WAIT 2000}{SHOT k_none.png}{F3}{WAIT 200}";
  for (size_t i = 0; i < std::size(presses); ++i)
    run += std::string(presses[i].key) + "{WAIT 500}{SHOT " + ShotName("k", i) + "}";
  SimRun r = Run(Load() + "G\n" + run + "{ESC}\nD 100 10F\n");
  EXPECT_EQ(Digit2(ShotOf("k_none.png")), 0x40) << "a dash before the first key";
  for (size_t i = 0; i < std::size(presses); ++i)
    EXPECT_EQ(Digit2(ShotOf(ShotName("k", i))), kHexSegs[presses[i].value])
        << "key " << presses[i].key;
  EXPECT_EQ(DumpByte(r.out, 0x100), 9);
}

// The switches of bank 1 (F1, keys 0 to 7) come out on LED bar 2.
TEST_P(Example, DipSwitchesCopiedToLedBar2) {
  if (!Prepare("DIPLED")) GTEST_SKIP() << "rebuilt as committed";
  struct Flip {
    const char* key;
    int after;
  };
  const Flip flips[] = {{"0", 0x01}, {"7", 0x81}, {"3", 0x89}, {"0", 0x88}, {"8", 0x88}};
  std::string run = "{RUN}{WAIT 2000}{F1}{WAIT 100}";
  for (size_t i = 0; i < std::size(flips); ++i)
    run += std::string(flips[i].key) + "{WAIT 100}{SHOT " + ShotName("d", i) + "}";
  Run(Load() + "G\n" + run + "{ESC}\n");
  for (size_t i = 0; i < std::size(flips); ++i) {
    Shot s = ShotOf(ShotName("d", i));
    EXPECT_EQ(LedByte(s, 300), flips[i].after) << "after key " << flips[i].key << " (" << i << ")";
    EXPECT_EQ(LedByte(s, 280), flips[i].after) << "LED bar 1 shows the switches' own byte";
  }
}

// The eight places of the digit bank show the decimal count kept in
// external RAM 0100 (units) to 0107.
TEST_P(Example, DigitBankShowsTheEightDigitCount) {
  if (!Prepare("DIGITS")) GTEST_SKIP() << "rebuilt as committed";
  SimRun r = Run(Load(1) + "G\n{RUN}{WAIT 800000}{ESC}\nD 100 10F\n");
  long n = 0;
  for (int p = 7; p >= 0; --p) {
    int d = DumpByte(r.out, 0x100 + p);
    ASSERT_GE(d, 0) << r.out;
    ASSERT_LE(d, 9) << "place " << p;
    n = n * 10 + d;
  }
  ASSERT_GE(n, 10) << "the count has not moved on";
  // The places are written from place 0 up, and the count moves on after
  // the whole bank is written: the lower places may already show it while
  // the higher ones still show the count before.
  Shot s = ShotOf("screen.png");
  long m = n - 1;
  bool older = false;
  for (int p = 0; p < 8; ++p, n /= 10, m /= 10) {
    int shown = BankValue(s, p);
    if (!older && shown != n % 10) older = true;
    EXPECT_EQ(shown, older ? m % 10 : n % 10) << "place " << p;
  }
}

// The picture that mkpic.py makes, row 0 at the top.
const char* const kPicture[16] = {
    "................................................................................",
    "..........X...X.XXXXX.X.....X......XXX.........XXX...XXX..XXXXX...X.............",
    "..........X...X.X.....X.....X.....X...X.......X...X.X...X.X......XX.............",
    "..........X...X.X.....X.....X.....X...X.......X...X.X..XX.XXXX....X.............",
    "..........XXXXX.XXXX..X.....X.....X...X........XXX..X.X.X.....X...X.............",
    "..........X...X.X.....X.....X.....X...X.......X...X.XX..X.....X...X.............",
    "..........X...X.X.....X.....X.....X...X.......X...X.X...X.X...X...X.............",
    "..........X...X.XXXXX.XXXXX.XXXXX..XXX.........XXX...XXX...XXX...XXX............",
    "................................................................................",
    "........XXXX..XXX..X...X.XXXXX...X...........X.....XX..X...X..XXX...XXX.........",
    ".......X.......X...XX.XX.X......XX..........XX....X....X...X.X...X.X...X........",
    ".......X.......X...X.X.X.XXXX....X...........X...X......X.X..X...X.X..XX........",
    "........XXX....X...X.X.X.....X...X...........X...XXXX....X....XXX..X.X.X........",
    "...........X...X...X...X.....X...X...........X...X...X..X.X..X...X.XX..X........",
    "...........X...X...X...X.X...X...X...........X...X...X.X...X.X...X.X...X........",
    ".......XXXX...XXX..X...X..XXX...XXX.........XXX...XXX..X...X..XXX...XXX.........",
};

// The 16x80 matrix holds the whole picture; only the column being written
// when the run stopped (its number is still in P3) may be half done.
TEST_P(Example, MatrixHoldsThePicture) {
  if (!Prepare("MATRIX")) GTEST_SKIP() << "rebuilt as committed";
  SimRun r = Run(Load() + "G\n{RUN}{WAIT 5000}{ESC}\nDI\n");
  int current = DumpByte(r.out, 0xB0);
  ASSERT_GE(current, 0) << r.out;
  Shot s = ShotOf("screen.png");
  int wrong = 0;
  for (int col = 0; col < 80; ++col) {
    if (col == current) continue;
    for (int row = 0; row < 16; ++row) {
      int want = kPicture[row][col] == 'X';
      if (Dot16(s, col, row) != want && ++wrong <= 10)
        ADD_FAILURE() << "column " << col << " row " << row << " should be " << (want ? "lit" : "dark");
    }
  }
  EXPECT_EQ(wrong, 0);
}

const char kEchoGreeting[] = "8051 echo: F4, then type\r";

// The greeting, then every byte typed in serial mode (F4) sent back: the
// serial view and the serial log show them and external RAM keeps the
// count (0100) and the bytes (from 0200).
TEST_P(Example, SerialEchoSendsBackWhatIsTyped) {
  if (!Prepare("ECHO")) GTEST_SKIP() << "rebuilt as committed";
  // Each byte is typed only after the last one has been taken and sent
  // back; a byte typed while RI is still set is not delivered.
  SimRun r = Run(Load() +
                     "G\n{RUN}{WAIT 5000}{F4}{WAIT 100}e{WAIT 300}c{WAIT 300}h{WAIT 300}o{WAIT 300}"
                     "{ESC}\nD 100 10F\nD 200 20F\n",
                 {"--serial-log", "serial.log"});
  EXPECT_EQ(ReadFile(dir_ + "/serial.log"), std::string(kEchoGreeting) + "echo");
  // Esc reaches the serial line too, but the run ends before the program
  // takes it.
  ASSERT_EQ(DumpByte(r.out, 0x100), 4) << r.out;
  const char typed[] = "echo";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(DumpByte(r.out, 0x200 + i), typed[i]) << i;

  // Line 0: "8051 echo: F4, then type", then a CR; line 1: the echo, drawn
  // with the same glyphs as the "echo" of the greeting.
  Shot s = ShotOf("screen.png");
  EXPECT_NE(SerialCell(s, 0, 0), 0u) << "no greeting";
  for (int i = 0; i < 4; ++i) {
    uint64_t echoed = SerialCell(s, 1, i);
    EXPECT_NE(echoed, 0u) << "column " << i;
    EXPECT_EQ(echoed, SerialCell(s, 0, 5 + i)) << "column " << i;
  }
  EXPECT_EQ(SerialCell(s, 1, 5), 0u);
  EXPECT_EQ(SerialCell(s, 2, 0), 0u);
}

// The bytes of a serial input file reach the program one at a time, with
// no key typed: each is echoed, every byte value but 0 (which the echo
// counts and keeps but does not send).
TEST_P(Example, SerialEchoTakesTheSerialInputFile) {
  if (!Prepare("ECHO")) GTEST_SKIP() << "nothing of its own to run";
  std::string bytes = "line 1\r\n";
  for (int b = 0; b < 256; b += 37) bytes += char(b);
  WriteFile(dir_ + "/in.bin", bytes);
  SimRun r = Run(Load() + "G\n{RUN}{WAIT 30000}{ESC}\nD 100 10F\nD 200 21F\n",
                 {"--serial-in", "in.bin", "--serial-log", "out.bin"});
  std::string sent = bytes;
  sent.erase(sent.find('\0'), 1);
  EXPECT_EQ(ReadFile(dir_ + "/out.bin"), kEchoGreeting + sent);
  ASSERT_EQ(DumpByte(r.out, 0x100), int(bytes.size())) << r.out;
  for (size_t i = 0; i < bytes.size(); ++i)
    EXPECT_EQ(DumpByte(r.out, 0x200 + unsigned(i)), (unsigned char)bytes[i]) << i;
}

// Interrupt 0 (F5) counts up, interrupt 1 (F6) counts down, from 00 to 99
// and round; the two digits show the count.
TEST_P(Example, ExternalInterruptsCountUpAndDown) {
  if (!Prepare("EXTINT")) GTEST_SKIP() << "rebuilt as committed";
  struct Step {
    const char* key;
    int count;
  };
  const Step steps[] = {{"{F6}", 99}, {"{F5}", 0}, {"{F5}", 1}, {"{F5}", 2}, {"{F6}", 1}, {"{F5}", 2}};
  std::string run = "{RUN}{WAIT 2000}{SHOT i_start.png}";
  for (size_t i = 0; i < std::size(steps); ++i)
    run += std::string(steps[i].key) + "{WAIT 300}{SHOT " + ShotName("i", i) + "}";
  SimRun r = Run(Load() + "G\n" + run + "{ESC}\nD 100 10F\n");
  Shot s0 = ShotOf("i_start.png");
  EXPECT_EQ(Digit1(s0), kHexSegs[0]);
  EXPECT_EQ(Digit2(s0), kHexSegs[0]);
  for (size_t i = 0; i < std::size(steps); ++i) {
    Shot s = ShotOf(ShotName("i", i));
    EXPECT_EQ(Digit1(s), kHexSegs[steps[i].count / 10]) << "after " << steps[i].key << " (" << i << ")";
    EXPECT_EQ(Digit2(s), kHexSegs[steps[i].count % 10]) << "after " << steps[i].key << " (" << i << ")";
  }
  EXPECT_EQ(DumpByte(r.out, 0x100), 2);
  EXPECT_NE(r.out.find("Interrupt 0"), std::string::npos);
  EXPECT_NE(r.out.find("Interrupt 1"), std::string::npos);
}

// A run stopped inside an interrupt routine leaves that level in service;
// started again from 0, the program clears EA once and counts again.
TEST_P(Example, ExternalInterruptsAfterARunStoppedInTheRoutine) {
  if (!Prepare("EXTINT")) GTEST_SKIP() << "rebuilt as committed";
  SimRun r = Run(Load() + "G\n{RUN}{WAIT 2000}{F5}{WAIT 3}{ESC}\nG0\n" +
                 "{RUN}{WAIT 2000}{F5}{WAIT 300}{F5}{WAIT 300}{ESC}\nD 100 10F\n");
  EXPECT_EQ(DumpByte(r.out, 0x100), 2);
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.label); });

// The default environment of examples/: answering Y at start-up wires the
// board and loads the chaser, and G sets LED bar 1 moving (at pace 1, so
// that a step takes 5026 instructions: 22600 of them are 4 or 5 steps).
TEST(ExampleDefault, TavekIniLoadsTheChaser) {
  std::string dir = ScratchDir("ex_default");
  WriteFile(dir + "/TAVEK.INI", ReadFile(kExamples + "TAVEK.INI"));
  WriteFile(dir + "/CHASER.HEX", ReadFile(kExamples + "CHASER.HEX"));
  SimRun r = RunSim("\nY\nEP 7F0\n1\n\nG\n{RUN}{WAIT 10000}{SHOT a.png}{WAIT 22600}{SHOT b.png}{ESC}\n", {}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("Not Found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Load Complete"), std::string::npos) << r.out;
  Shot a, b;
  ASSERT_TRUE(LoadShot(dir + "/a.png", a));
  ASSERT_TRUE(LoadShot(dir + "/b.png", b));
  int la = LedByte(a, 280), lb = LedByte(b, 280);
  EXPECT_GE(OneHotPlace(la), 0) << la;
  EXPECT_GE(OneHotPlace(lb), 0) << lb;
  EXPECT_NE(la, lb) << "the light did not move";
}

// The clock for the standard 8052: the timer 2 interrupt moves the time on
// once a second, the digit bank shows it (HH MM SS) and the serial line
// gets it, a line a second; it starts from the time in ROM 07F0, as built
// or as changed with EP. Without --standard timer 2 never interrupts and
// the clock stands still.
class CExample : public Example {};

TEST_P(CExample, ClockShowsAndSendsTheTime) {
  if (!Prepare("CLOCK")) GTEST_SKIP() << "rebuilt as committed";
  const struct {
    const char* name;
    bool standard;
    const char* edit;
    const char* sent;
    int digits[8];  // leftmost first; 15 is a blank
  } cases[] = {
      {"as_built", true, "", "23:59:58\n23:59:59\n00:00:00\n00:00:01\n", {0, 0, 15, 0, 0, 15, 0, 1}},
      {"edited", true, "EP 7F0\n09\n3B\n3B\n\n", "09:59:59\n10:00:00\n10:00:01\n10:00:02\n", {1, 0, 15, 0, 0, 15, 0, 2}},
      {"default_mode", false, "", "23:59:58\n", {2, 3, 15, 5, 9, 15, 5, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> extra = {"--serial-log", "sent.txt"};
    if (c.standard) extra.push_back("--standard");
    // About three and a half seconds of the clock's time: while it waits
    // for the next second the program runs MOV A,R7 1, CJNE A,direct 2 and
    // SJMP 2, three instructions in 5 cycles, so 2100000 polls are about
    // 3500000 cycles.
    Run(Load() + c.edit + "G0\n{RUN}{WAIT 2100000}{ESC}\n", extra);
    EXPECT_EQ(ReadFile(dir_ + "/sent.txt"), c.sent);
    Shot s = ShotOf("screen.png");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(BankValue(s, 7 - i), c.digits[i]) << "place " << 7 - i;
  }
}

// Machine cycles in the answer of REPORT CLOCK ("Clock : 0.6 Sec"): it
// counts 12 oscillator periods a cycle and prints them in millions; -1 when
// the answer is not there.
double ReportedCycles(const std::vector<std::string>& block) {
  for (const std::string& l : block)
    if (l.rfind("Clock : ", 0) == 0) return std::strtod(l.c_str() + 8, nullptr) * 1e6 / 12;
  return -1;
}

// The clock's time base at 12 MHz with --standard: timer 2 overflows every
// 65536 - RCAP2 = 50000 machine cycles, and twenty of its interrupts are a
// second of the clock, 1000000 cycles. The interrupts come while the
// program waits in MOV A,R7 (1 cycle), CJNE (2) and SJMP (2): each waits 0
// or 1 cycle for the instruction in progress, so the vector is reached
// 50000 cycles after the one before, and 1000000 after the one twenty
// before, give or take one. Stopped at the timer 2 vector (002B) of
// the first interrupt, the clock is set to 0; by the 21st the program has
// sent the start time and the second after it, no more.
TEST_P(CExample, ClockTicksEvery50000CyclesTwentyASecond) {
  if (!Prepare("CLOCK")) GTEST_SKIP() << "rebuilt as committed";
  std::string script = Load() + "H1 2B\nG0\nRESET CLOCK\nG\nREPORT CLOCK\n";
  for (int i = 1; i < 20; ++i) script += "G\n";
  SimRun r = Run(script + "REPORT CLOCK\nQUIT\nN\n", {"--standard", "--serial-log", "sent.txt"});
  EXPECT_NEAR(ReportedCycles(Block(r.out, "REPORT CLOCK", 0)), 50000, 1) << r.out;
  EXPECT_NEAR(ReportedCycles(Block(r.out, "REPORT CLOCK", 1)), 1000000, 1) << r.out;
  EXPECT_EQ(ReadFile(dir_ + "/sent.txt"), "23:59:58\n23:59:59\n");
}

// The examples written in C only.
const Variant kCVariants[] = {
    {"c", true, false, false},
    {"c_compiled", true, false, true},
    {"built_c", true, true, false},
};
INSTANTIATE_TEST_SUITE_P(CExamples, CExample, ::testing::ValuesIn(kCVariants),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.label); });

// The committed TAVEK.INI is what its script writes.
TEST(ExampleDefault, TavekIniMatchesItsScript) {
  std::string dir = ScratchDir("ex_ini");
  std::string cmd = "sh '" + kExamples + "mkini.sh' '" + dir + "/TAVEK.INI'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string made = ReadFile(dir + "/TAVEK.INI");
  EXPECT_EQ(made, ReadFile(kExamples + "TAVEK.INI"));
  // Name line, then 28 words of which none holds a byte 0x0A.
  EXPECT_EQ(made.substr(0, 12), "CHASER.HEX\r\n");
  EXPECT_EQ(made.size(), 12u + 56u);
}

}  // namespace
