// The symbol file readers and the symbol look-ups, on small excerpts of the
// files SDCC 4.2 writes (a C program built with --debug -Wl-j and an
// assembly program linked with sdld -muwx -j).

#include <gtest/gtest.h>

#include <string>

#include "debug/cmdnames.h"
#include "debug/symfile.h"

namespace {

// chaser.c: static delay at 0062-0072, main at 0073-0083.
const char* kCdb =
    "M:chaser\n"
    "F:Fchaser$delay$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "S:Lchaser.main$led$1_0$7({1}SC:U),R,0,0,[r7]\n"
    "S:G$total$0_0$0({1}SC:U),E,0,0\n"
    "S:G$buf$0_0$0({4}DA4d,SC:U),F,0,0\n"
    "S:G$P1$0_0$0({1}SC:U),I,0,0\n"
    "S:Fchaser$delay$0_0$0({2}DF,SV:S),C,0,0\n"
    "S:G$main$0_0$0({2}DF,SV:S),C,0,0\n"
    "T:Fchaser$foo[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)]\n"
    "L:G$total$0_0$0:8\n"
    "L:Lchaser.delay$b$1_0$1:9\n"
    "L:G$buf$0_0$0:1\n"
    "L:G$P1$0_0$0:90\n"
    "L:A$chaser$427:62\n"
    "L:C$chaser.c$11$0_0$2:62\n"
    "L:C$chaser.c$13$2_0$2:62\n"
    "L:Fchaser$delay$0$0:62\n"
    "L:C$chaser.c$16$1_0$2:68\n"
    "L:XFchaser$delay$0$0:72\n"
    "L:C$chaser.c$24$1_0$8:73\n"
    "L:C$chaser.c$26$2_0$8:73\n"
    "L:G$main$0$0:73\n"
    "L:C$chaser.c$28$3_0$9:75\n"
    "L:C$chaser.c$bad$3_0$9:76\n"
    "L:XG$main$0$0:83\n";

// The wide map: area headings, C: code, D: external RAM, the SFRs in
// .ABS., and the linker's own s_/l_ and debug names.
const char* kMap =
    "ASxxxx Linker V03.00 + NoICE + sdld,  page 1.\n"
    "Hexadecimal  [32-Bits]\n"
    "\n"
    "Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
    "--------------------------------        ----        ----        ------- ----- ------------\n"
    "CABS2                               00000000    00000001 =           1. bytes (ABS,CON,CODE)\n"
    "      Value  Global                              Global Defined In Module\n"
    "      -----  --------------------------------   ------------------------\n"
    "C:   00000062  s_CSEG                          \n"
    "C:   000007F0  G$pace$0_0$0                       chaser\n"
    "C:   000007F0  _pace                              chaser\n"
    ".  .ABS.                            00000000    00000000 =           0. bytes (ABS,CON)\n"
    "     00000000  .__.ABS.                           _startup\n"
    "     00000090  _P1                                chaser\n"
    "DSEG                                00000000    00000080 =         128. bytes (REL,CON)\n"
    "     00000008  _total                             prog\n"
    "D:   00000001  _buf                               prog\n"
    "HOME                                00000000    00000006 =           6. bytes (REL,CON,CODE)\n"
    "C:   00000003  __sdcc_program_startup             chaser\n"
    "CSEG                                00000062    00000026 =          38. bytes (REL,CON,CODE)\n"
    "C:   00000062  A$chaser$427                       chaser\n"
    "C:   00000073  _main                              chaser\n"
    "C:   00000083  XG$main$0$0                        chaser\n";

// An assembly program in .area CODE (ABS): its areas carry no CODE
// attribute and its symbols no C: prefix; equates land in .ABS.
const char* kAsmMap =
    "CODE1                               00000000    0000001F =          31. bytes (ABS,CON)\n"
    "     00000030  start                              \n"
    "     0000003E  delay                              \n"
    ".  .ABS.                            00000000    00000000 =           0. bytes (ABS,CON)\n"
    "     00000030  count                              \n"
    "     00000090  LED                                \n";

// The narrow map of a plain -m: three to a line, names cut to 9.
const char* kNarrowMap =
    "CODE1                  00000000    0000001F =          31. bytes (ABS,CON)\n"
    "        Value  Global            Value  Global            Value  Global    \n"
    "     00000030  start     |    00000035  step      |    0000003E  delay    \n";

// An assembly program in .area CSEG (ABS,CODE) with .org 0 (LJMP start)
// and .org 0100 (start, wait, loop): sdld heads each absolute area with
// address 0, wherever its code lies.
const char* kOrgMap =
    "CSEG1                               00000000    0000000B =          11. bytes (ABS,CON,CODE)\n"
    "C:   00000100  start                              \n"
    "C:   00000104  wait                               \n"
    "C:   00000108  loop                               \n"
    "CSEG0                               00000000    00000003 =           3. bytes (ABS,CON,CODE)\n"
    ".  .ABS.                            00000000    00000000 =           0. bytes (ABS,CON)\n";
// The same with start at 0008 and twenty NOPs before loop (001C): the
// heading's 0000-0015 would hold start and end its reach too early.
const char* kOrg8Map =
    "CSEG1                               00000000    00000016 =          22. bytes (ABS,CON,CODE)\n"
    "C:   00000008  start                              \n"
    "C:   0000001C  loop                               \n"
    "CSEG0                               00000000    00000003 =           3. bytes (ABS,CON,CODE)\n";
const char* kOrgNoi =
    "DEF start 0x100\n"
    "DEF wait 0x104\n"
    "DEF loop 0x108\n"
    "DEF .__.ABS. 0x0\n"
    "LOAD prog.ihx\n";

const char* kNoi =
    "DEF l_CSEG 0x26\n"
    "DEF s_CSEG 0x62\n"
    "DEF _P1 0x90\n"
    "DEF _total 0x8\n"
    "DEF C$chaser.c$28$3_0$9 0x75\n"
    "DEF _main 0x73\n"
    "DEF prog.7 0x75\n"
    "LOAD chaser.ihx\n";

std::string Names(const std::vector<const Symbol*>& v) {
  std::string s;
  for (const Symbol* p : v) s += (s.empty() ? "" : " ") + p->name;
  return s;
}

TEST(SymbolFiles, CdbGivesFunctionsVariablesAndCLines) {
  SymbolTable t;
  CLineTable lines;
  ReadCdb(kCdb, t, lines);

  EXPECT_EQ(Names(t.LabelsAt(0x62)), "_delay");  // the static function too
  EXPECT_EQ(Names(t.LabelsAt(0x73)), "_main");
  ASSERT_NE(t.DataAt(0x08), nullptr);
  EXPECT_EQ(t.DataAt(0x08)->name, "_total");
  EXPECT_EQ(t.DataAt(0x09), nullptr);            // a function's local is not global
  EXPECT_EQ(t.DataAt(0x01), nullptr);            // _buf is in external RAM
  ASSERT_NE(t.Find("_BUF"), nullptr);
  EXPECT_EQ(t.Find("_BUF")->space, Space::XData);
  EXPECT_EQ(t.Find("P1")->space, Space::Sfr);
  EXPECT_EQ(t.CodeAt(0x90), nullptr);

  unsigned start = 0, last = 0;
  ASSERT_TRUE(t.FunctionRange(0x70, &start, &last));
  EXPECT_EQ(start, 0x62u);
  EXPECT_EQ(last, 0x72u);
  std::string name;
  ASSERT_TRUE(t.FunctionAt(0x83, &name, &start));
  EXPECT_EQ(name, "_main");
  EXPECT_FALSE(t.FunctionRange(0x84, &start, &last));

  // Two lines share 0073 (the function's head and its first statement);
  // the record with a bad line number is dropped.
  EXPECT_EQ(lines.Size(), 6u);
  EXPECT_EQ(lines.Missing(), std::vector<std::string>{"chaser.c"});
  EXPECT_TRUE(lines.At(0x73).empty());  // no text: nothing to show
}

TEST(SymbolFiles, MapSpacesFromPrefixAndArea) {
  struct Case {
    const char* text;
    const char* name;
    unsigned addr;
    Space space;
  } cases[] = {
      {kMap, "_main", 0x73, Space::Code},
      {kMap, "__sdcc_program_startup", 0x03, Space::Code},
      {kMap, "_pace", 0x7F0, Space::Code},
      {kMap, "_total", 0x08, Space::Data},
      {kMap, "_buf", 0x01, Space::XData},
      {kMap, "_P1", 0x90, Space::Sfr},
      {kAsmMap, "start", 0x30, Space::Code},
      {kAsmMap, "count", 0x30, Space::Unknown},
      {kAsmMap, "LED", 0x90, Space::Sfr},
      {kNarrowMap, "step", 0x35, Space::Code},
      {kNarrowMap, "delay", 0x3E, Space::Code},
  };
  for (const Case& c : cases) {
    SymbolTable t;
    ReadMap(c.text, t);
    const Symbol* s = t.Find(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->addr, c.addr) << c.name;
    EXPECT_EQ(s->space, c.space) << c.name;
  }
  SymbolTable t;
  ReadMap(kMap, t);
  for (const char* left_out : {"s_CSEG", "G$pace$0_0$0", ".__.ABS.", "A$chaser$427", "XG$main$0$0"})
    EXPECT_EQ(t.Find(left_out), nullptr) << left_out;
  // An equate beside a label does not label the code.
  SymbolTable a;
  ReadMap(kAsmMap, a);
  EXPECT_EQ(Names(a.LabelsAt(0x30)), "start");
  // A label reaches to the end of its area, no further.
  std::string name;
  unsigned start;
  ASSERT_TRUE(t.FunctionAt(0x80, &name, &start));
  EXPECT_EQ(name, "_main");
  EXPECT_FALSE(t.FunctionAt(0x88, &name, &start));
}

TEST(SymbolFiles, NearestLabelAtOrBelowFromEitherFile) {
  // The same program's .map and .noi name the same code: a label at its
  // own address, the one below between two, nothing below the first.
  struct Case {
    unsigned addr;
    const char* name;  // null: no label at or below
    unsigned start;
  } cases[] = {
      {0x0000, nullptr, 0}, {0x00FF, nullptr, 0},  {0x0100, "start", 0x100}, {0x0103, "start", 0x100},
      {0x0104, "wait", 0x104}, {0x0106, "wait", 0x104}, {0x0108, "loop", 0x108}, {0x0200, "loop", 0x108},
  };
  for (int file = 0; file < 2; ++file) {
    SymbolTable t;
    if (file == 0) ReadMap(kOrgMap, t);
    else ReadNoi(kOrgNoi, t);
    for (const Case& c : cases) {
      std::string name;
      unsigned start = 0;
      const bool found = t.FunctionAt(c.addr, &name, &start);
      EXPECT_EQ(found, c.name != nullptr) << (file ? ".noi " : ".map ") << std::hex << c.addr;
      if (!found || !c.name) continue;
      EXPECT_EQ(name, c.name) << (file ? ".noi " : ".map ") << std::hex << c.addr;
      EXPECT_EQ(start, c.start) << (file ? ".noi " : ".map ") << std::hex << c.addr;
    }
  }
  // An absolute area's heading bounds no label, with the CODE attribute
  // or without (.area CODE (ABS): 0000-001E, labels at 0030 and 003E).
  struct Abs {
    const char* map;
    unsigned addr;
    const char* name;
  } abs[] = {{kOrg8Map, 0x08, "start"}, {kOrg8Map, 0x16, "start"}, {kOrg8Map, 0x1B, "start"},
             {kOrg8Map, 0x1C, "loop"},  {kAsmMap, 0x40, "delay"}};
  for (const Abs& c : abs) {
    SymbolTable t;
    ReadMap(c.map, t);
    std::string name;
    unsigned start = 0;
    EXPECT_TRUE(t.FunctionAt(c.addr, &name, &start)) << std::hex << c.addr;
    EXPECT_EQ(name, c.name) << std::hex << c.addr;
  }
}

TEST(SymbolFiles, NoiNamesServeAsCodeLabels) {
  SymbolTable t;
  ReadNoi(kNoi, t);
  EXPECT_EQ(t.Size(), 3u);  // _P1, _total, _main
  EXPECT_EQ(Names(t.LabelsAt(0x73)), "_main");
  EXPECT_TRUE(t.LabelsAt(0x90).empty());  // an SFR of 8051.h
  EXPECT_EQ(t.DataAt(0x08), nullptr);      // no space: no operand name
}

TEST(SymbolFiles, KindByExtensionElseByText) {
  EXPECT_EQ(SymFileKindOf("x/PROG.CDB", ""), SymFileKind::Cdb);
  EXPECT_EQ(SymFileKindOf("prog.Map", ""), SymFileKind::Map);
  EXPECT_EQ(SymFileKindOf("prog.noi", ""), SymFileKind::Noi);
  EXPECT_EQ(SymFileKindOf("symbols", kCdb), SymFileKind::Cdb);
  EXPECT_EQ(SymFileKindOf("symbols", kMap), SymFileKind::Map);
  EXPECT_EQ(SymFileKindOf("symbols", kNoi), SymFileKind::Noi);
  EXPECT_EQ(SymFileKindOf("notes.txt", "Hello\nworld\n"), SymFileKind::Unknown);
}

TEST(SymbolNames, CommandLinesReadNamesAsAddresses) {
  SymbolTable t;
  ReadMap(kMap, t);
  CLineTable lines;
  ReadCdb(kCdb, t, lines);
  struct Case {
    const char* line;
    const char* out;  // null: refused
  } cases[] = {
      {"U _MAIN", "U 00073"},
      {"U_MAIN", "U00073"},
      {"H1 _DELAY", "H1 00062"},
      {"H2 MAIN", "H2 00073"},           // C's leading '_' may be left out
      {"T_MAIN+5", "T00073+5"},
      {"G _MAIN+_PACE", "G 00073+007F0"},
      {"U 100 PRN", "U 100 PRN"},        // the printer word stays
      {"U 1_MAIN 2", "U 1_MAIN 2"},      // a number stays a number
      {"GO 100", "GO 100"},              // unknown words as before
      {"U _NOPE", nullptr},
  };
  for (const Case& c : cases) {
    std::string out, unknown;
    const bool ok = NamesToAddresses(c.line, t, &out, &unknown);
    if (!c.out) {
      EXPECT_FALSE(ok) << c.line;
      EXPECT_EQ(unknown, "_NOPE");
    } else {
      EXPECT_TRUE(ok) << c.line;
      EXPECT_EQ(out, c.out) << c.line;
    }
  }
}

}  // namespace
