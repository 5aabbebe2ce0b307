// The C program model on programs built by SDCC with --debug
// (tests/dap/programs, built by its build.sh when the test runs): the
// program runs in the core as an 8052 up to a line, and what the model reads
// from the machine is compared with what the program printed over its
// serial port. Also the line and assembly look-ups, the call stack three
// calls deep, in an interrupt routine and in recursion on the stack, and
// .cdb text that is not well formed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/decoder.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "core/step.h"
#include "debug/cprogram.h"
#include "debug/debuginfo.h"
#include "debug/symtab.h"
#include "require_tool.h"
#include "scratch_dir.h"

namespace {

std::string g_serial;
void CollectSerial(int byte) { g_serial += char(byte); }

// Loads the data records of an Intel HEX text into program memory.
bool LoadIhx(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool any = false;
  while (std::getline(in, line)) {
    if (line.size() < 11 || line[0] != ':') continue;
    auto byte = [&](size_t i) { return unsigned(std::stoul(line.substr(i, 2), nullptr, 16)); };
    const unsigned n = byte(1), addr = byte(3) << 8 | byte(5), type = byte(7);
    if (type != 0) continue;
    for (unsigned k = 0; k < n; ++k) MemWrite(AREA_ROM, addr + k, uint8_t(byte(9 + 2 * k)));
    any = true;
  }
  return any;
}

// The 1-based number of the first line of a file that holds `mark`.
unsigned LineOf(const std::string& path, const std::string& mark) {
  std::ifstream in(path);
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n)
    if (line.find(mark) != std::string::npos) return n;
  return 0;
}

class CProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildOpcodeTable();
    SelectChip(kChip8052);
    g_serial.clear();
    SerialSentHook = CollectSerial;
    ResetDebugInfo();
  }
  void TearDown() override {
    SerialSentHook = nullptr;
    ResetDebugInfo();
    SelectChip(kBoardChip);
    if (!dir_.empty()) {
      std::string cmd = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }

  // Builds tests/dap/programs/NAME.c, loads its HEX file and its symbols
  // (the .map, the .cdb and the listings beside it, as L does).
  void Build(const std::string& name) {
    char tmpl[] = "/tmp/sim51_cprog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const std::string cmd =
        "sh '" SIM51_SOURCE_DIR "/tests/dap/programs/build.sh' '" + dir_ + "' " + name + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    base_ = dir_ + "/" + name + "/" + name;
    ASSERT_TRUE(LoadIhx(ReadAll(base_ + ".ihx")));
    m.PC = 0;
    ASSERT_NE(LoadSymbolsBeside(base_ + ".ihx"), "");
    ASSERT_FALSE(P().Empty());
  }
  // Starts the program again from its reset, symbols kept.
  void Restart() {
    SelectChip(kChip8052);
    g_serial.clear();
    ASSERT_TRUE(LoadIhx(ReadAll(base_ + ".ihx")));
    m.PC = 0;
  }
  const CProgram& P() { return dbg.program; }
  std::string Source() { return base_ + ".c"; }

  // Runs until PC reaches addr (true) or `limit` instructions have run.
  bool RunTo(unsigned addr, unsigned long limit = 20000000) {
    for (unsigned long i = 0; i < limit; ++i) {
      SingleStep();
      if (m.PC == addr) return true;
    }
    return false;
  }
  // Runs n instructions (the program's end: its output sent).
  void Run(unsigned long n) {
    for (unsigned long i = 0; i < n; ++i) SingleStep();
  }
  // Runs to the first address of the line that holds `mark`.
  void RunToMark(const std::string& mark) {
    const unsigned line = LineOf(Source(), mark);
    ASSERT_GT(line, 0u) << mark;
    unsigned used = 0;
    std::vector<unsigned> at = P().LineAddresses(Source(), line, &used);
    ASSERT_FALSE(at.empty()) << mark;
    ASSERT_EQ(used, line);
    ASSERT_TRUE(RunTo(at[0])) << mark << "\n" << g_serial;
  }
  // The name=value pairs of the program's output.
  std::map<std::string, std::string> Printed() {
    std::map<std::string, std::string> out;
    std::istringstream in(g_serial);
    std::string w;
    while (in >> w) {
      const size_t eq = w.find('=');
      if (eq != std::string::npos) out[w.substr(0, eq)] = w.substr(eq + 1);
    }
    return out;
  }
  CObject Eval(const std::string& expr) {
    CObject o;
    std::string err;
    EXPECT_TRUE(P().Evaluate(expr, P().FrameAt(m.PC, MachineMemory()), MachineMemory(), &o, &err))
        << expr << ": " << err;
    return o;
  }
  // The call stack at the stop.
  std::vector<CFrame> Stack() { return P().CallStack(m.PC, IRAM(SFR_SP), MachineMemory(), &dbg.symbols); }
  std::string Text(const std::string& expr) { return P().Value(Eval(expr), MachineMemory()).text; }

  std::string dir_, base_;
};

// The line of a listing that holds probe's first instruction (after its
// label); 0 when there is none.
unsigned ProbeFirstLine(const std::string& listing) {
  std::istringstream in(listing);
  std::string line;
  bool seen_label = false;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    if (line.find(" _probe:") != std::string::npos) seen_label = true;
    else if (seen_label && line.find("\tmov\tr7,dpl") != std::string::npos) return n;
  }
  return 0;
}

// The number a value's text begins with ("65 'A'" -> "65").
std::string Number(const std::string& text) { return text.substr(0, text.find(' ')); }

TEST_F(CProgramTest, ValuesOfEveryKindAreWhatTheProgramPrinted) {
  REQUIRE_TOOL("sdcc");
  Build("types");
  RunToMark("/* stop here */");
  std::map<std::string, std::string> printed = Printed();
  ASSERT_FALSE(printed.empty()) << g_serial;

  // Printed name -> the expression that finds it (decimal numbers).
  const struct {
    const char* printed;
    const char* expr;
  } numbers[] = {
      {"gc", "gc"}, {"guc", "guc"}, {"gs", "gs"}, {"gui", "gui"}, {"gl", "gl"}, {"gul", "gul"},
      {"gb", "gb"}, {"gi0", "gi[0]"}, {"gi2", "gi[2]"}, {"gp", "gp"}, {"gx00", "gx[0][0]"},
      {"gx01", "gx[0][1]"}, {"gx12", "gx[1][2]"}, {"gcol", "gcol"}, {"fstatic", "fstatic"},
      {"gsh.kind", "gsh.kind"}, {"gsh.at0.x", "gsh.at[0].x"}, {"gsh.at0.y", "gsh.at[0].y"},
      {"gsh.at1.x", "gsh.at[1].x"}, {"gsh.at1.y", "gsh.at[1].y"}, {"gsh.u.b0", "gsh.u.b[0]"},
      {"gsh.flags", "gsh.flags"}, {"gsh.mode", "gsh.mode"}, {"big1023", "big[1023]"},
      {"*xptr", "*xptr"}, {"*gptr", "*gptr"}, {"b", "b"}, {"wide", "wide"},
      {"gc", "_gc"}, {"gui", "GUI"},
  };
  for (const auto& c : numbers) {
    ASSERT_TRUE(printed.count(c.printed)) << c.printed << " in " << g_serial;
    EXPECT_EQ(Number(Text(c.expr)), printed[c.printed]) << c.expr;
  }
  // A char shows its character; a float is IEEE single, little-endian.
  EXPECT_EQ(Text("gc"), "65 'A'");
  EXPECT_EQ(std::to_string(long(std::stod(Text("gf")) * 1000)), printed["gf1000"]);
  EXPECT_EQ(Text("gsh.u.l"), std::to_string(std::stol(printed["gsh.u.l"], nullptr, 16)));
  // Pointers: the address in hex and the space pointed into.
  const struct {
    const char* name;
    const char* space;
    int digits;
  } pointers[] = {{"xptr", "xdata", 4}, {"dptr", "data", 2}, {"iptr", "idata", 2},
                  {"cptr", "code", 4}, {"pptr", "pdata", 2}};
  for (const auto& p : pointers) {
    char want[32];
    std::snprintf(want, sizeof want, "0x%0*lx (%s)", p.digits, std::stoul(printed[p.name], nullptr, 16), p.space);
    EXPECT_EQ(Text(p.name), want) << p.name;
  }
  EXPECT_NE(Text("gptr").find("(data)"), std::string::npos) << Text("gptr");
  EXPECT_EQ(Text("gcode"), "\"hi\"");
  EXPECT_EQ(Text("*cptr"), "105 'i'");
  // A register variable the compiler dropped has no place.
  EXPECT_NE(Text("sum").find("optimised away"), std::string::npos) << Text("sum");

  // C type names.
  const struct {
    const char* expr;
    const char* type;
  } types[] = {
      {"gc", "unsigned char"}, {"gs", "int"}, {"gul", "unsigned long"}, {"gf", "float"}, {"gb", "__bit"},
      {"gx", "int [2][3]"}, {"gsh", "struct shape"}, {"gsh.at", "struct point [2]"},
      {"gsh.u", "union {...}"}, {"gsh.flags", "unsigned char : 3"}, {"gptr", "unsigned char *"},
      {"xptr", "__xdata int *"}, {"cptr", "__code unsigned char *"}, {"big", "unsigned char [1024]"},
      {"P1", "unsigned char"}, {"TI", "__bit"},
  };
  for (const auto& t : types) EXPECT_EQ(P().Value(Eval(t.expr), MachineMemory()).type_name, t.type) << t.expr;

  // Children: members in order, a big array by ranges, a pointer's target.
  MemoryAccess& mem = MachineMemory();
  std::vector<CObject> members = P().Children(Eval("gsh"), mem);
  std::string names;
  for (const CObject& c : members) names += c.name + " ";
  EXPECT_EQ(names, "kind at u flags mode ");
  CValue big = P().Value(Eval("big"), mem);
  EXPECT_EQ(big.children, 1024u);
  EXPECT_TRUE(big.indexed);
  std::vector<CObject> tail = P().Children(Eval("big"), mem, 1020, 10);
  ASSERT_EQ(tail.size(), 4u);
  EXPECT_EQ(tail[3].name, "[1023]");
  EXPECT_EQ(Number(P().Value(tail[3], mem).text), printed["big1023"]);
  std::vector<CObject> target = P().Children(Eval("xptr"), mem);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(Number(P().Value(target[0], mem).text), printed["*xptr"]);

  // A register variable is right while it lives: `a` in the loop (the
  // .cdb gives one place for the whole function; the register is reused
  // after the loop).
  Restart();
  RunToMark("sum += i;");
  EXPECT_EQ(Text("a"), printed["a"]);
  EXPECT_EQ(Text("i"), "0 '\\0'");

  // Scopes at the stop: probe's parameters and locals, the module's statics.
  std::string locals;
  for (const CVariable* v : P().Locals(m.PC)) locals += v->name + (v->parameter ? "(p) " : " ");
  EXPECT_NE(locals.find("a(p)"), std::string::npos) << locals;
  EXPECT_NE(locals.find("b(p)"), std::string::npos) << locals;
  EXPECT_NE(locals.find("wide "), std::string::npos) << locals;
  std::string statics;
  for (const CVariable* v : P().Statics(m.PC)) statics += v->name + " ";
  EXPECT_EQ(statics, "fstatic ");
}

TEST_F(CProgramTest, SettingValuesWritesTheirBytesOrSaysWhyNot) {
  REQUIRE_TOOL("sdcc");
  Build("types");
  RunToMark("/* stop here */");
  MemoryAccess& mem = MachineMemory();
  const struct {
    const char* expr;
    const char* text;
    const char* then;  // the value shown afterwards, or the error's start
    bool ok;
  } cases[] = {
      {"gs", "-5", "-5", true},
      {"gc", "'B'", "66 'B'", true},
      {"guc", "0xff", "255", true},
      {"guc", "256", "256 is out of range for unsigned char (0 to 255)", false},
      {"gc", "-1", "-1 is out of range for unsigned char (0 to 255)", false},
      {"gl", "-2147483648", "-2147483648", true},
      {"gf", "1.5", "1.5", true},
      {"gb", "0", "0", true},
      {"gb", "2", "a bit is 0 or 1", false},
      {"gsh.flags", "7", "7", true},
      {"gsh.flags", "8", "8 is out of range for unsigned char : 3 (0 to 7)", false},
      {"gsh.at[1].y", "-128", "-128", true},
      {"gx[1][2]", "0x7fff", "32767", true},
      {"a", "9", "9 '\\t'", true},
      {"wide", "12", "12", true},
      {"gs", "twelve", "\"twelve\" is no number", false},
      {"gsh", "1", "a struct shape cannot be set as a whole", false},
      {"gcode[0]", "1", "gcode[0] is in program memory (read only)", false},
      {"sum", "1", "sum cannot be set: optimised away", false},
  };
  for (const auto& c : cases) {
    std::string err;
    const bool ok = P().SetValue(Eval(c.expr), c.text, mem, &err);
    EXPECT_EQ(ok, c.ok) << c.expr << " = " << c.text << ": " << err;
    if (c.ok) EXPECT_EQ(Text(c.expr), c.then) << c.expr;
    else EXPECT_EQ(err.substr(0, std::string(c.then).size()), c.then) << c.expr;
  }
  // The float's bytes as SDCC keeps them: 1.5 is 3FC00000, low byte first.
  const CVariable* gf = P().Lookup("gf", m.PC);
  ASSERT_NE(gf, nullptr);
  EXPECT_EQ(IRAM(gf->addr + 3), 0x3F);
  EXPECT_EQ(IRAM(gf->addr + 2), 0xC0);
  EXPECT_EQ(IRAM(gf->addr), 0x00);
  // A bit-field's neighbours keep their bits; a register variable is in
  // its bank's register.
  EXPECT_EQ(Number(Text("gsh.mode")), "2");
  EXPECT_EQ(IRAM(((IRAM(SFR_PSW) >> 3) & 3) * 8 + 7), 9);
}

TEST_F(CProgramTest, LinesAndAssemblyLines) {
  REQUIRE_TOOL("sdcc");
  Build("types");
  const CFunction* probe = P().FunctionNamed("probe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(P().FunctionNamed("_probe"), probe);
  EXPECT_EQ(probe->module, "types");
  EXPECT_EQ(probe->file, "types.c");
  EXPECT_TRUE(probe->has_range);
  EXPECT_LT(probe->start, probe->end);
  EXPECT_EQ(P().FunctionAt(probe->start), probe);
  EXPECT_EQ(P().FunctionAt(probe->end), probe);
  EXPECT_EQ(MachineMemory().Read(MemSpace::Code, probe->end), 0x22);  // its RET
  // Its lines: from its head to its closing brace, inside its range.
  std::vector<CProgram::LineStart> lines = P().LinesOf(*probe);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().where.line, LineOf(Source(), "static int probe("));
  for (const auto& ls : lines) {
    EXPECT_TRUE(ls.addr >= probe->start && ls.addr <= probe->end);
    EXPECT_EQ(ls.where.file, "types.c");
  }
  EXPECT_EQ(lines.back().where.line, LineOf(Source(), "return sum;") + 1);  // the closing brace

  const unsigned stop = LineOf(Source(), "/* stop here */");
  std::vector<unsigned> at = P().LineAddresses("types.c", stop);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_TRUE(P().IsLineStart(at[0]));
  EXPECT_FALSE(P().IsLineStart(at[0] + 1));
  CSourceLine l;
  ASSERT_TRUE(P().LineAt(at[0] + 1, &l));  // inside the line's code
  EXPECT_EQ(l.line, stop);
  EXPECT_EQ(l.file, "types.c");
  // The same by the full path.
  EXPECT_EQ(P().LineAddresses(Source(), stop), at);
  // A declaration without code: the next line with code; outside any
  // function: no code.
  const unsigned decl = LineOf(Source(), "  unsigned char i;");
  unsigned used = 0;
  std::vector<unsigned> next = P().LineAddresses("types.c", decl, &used);
  EXPECT_FALSE(next.empty());
  EXPECT_EQ(used, decl + 1);
  EXPECT_TRUE(P().LineAddresses("types.c", LineOf(Source(), "struct point {"), &used).empty());
  EXPECT_EQ(used, 0u);
  EXPECT_TRUE(P().LineAddresses("other.c", stop).empty());
  // A for line has two pieces of code (its start and its step).
  EXPECT_EQ(P().LineAddresses("types.c", LineOf(Source(), "for (i = 0; i < a; i++)")).size(), 2u);

  // The listing: the line of probe's first instruction, both ways.
  const unsigned first = ProbeFirstLine(ReadAll(base_ + ".rst"));
  ASSERT_GT(first, 0u);
  const std::string rst_path = base_ + ".rst";
  EXPECT_EQ(P().AsmLineAddresses(rst_path, first), std::vector<unsigned>{probe->start});
  EXPECT_EQ(P().AsmLineAddresses("types.rst", first), std::vector<unsigned>{probe->start});
  ASSERT_TRUE(P().AsmLineAt(probe->start, &l));
  EXPECT_EQ(l.line, first);
  EXPECT_EQ(l.file, rst_path);
  // The .asm line of the same instruction (the listing's line number column).
  ASSERT_TRUE(P().AsmFileLineAt(probe->start, &l));
  EXPECT_EQ(l.file, "types.asm");
  EXPECT_NE(ReadAll(base_ + ".asm").find("_probe:\n\tmov\tr7,dpl"), std::string::npos);
  EXPECT_EQ(LineOf(base_ + ".asm", "_probe:") + 1, l.line);
  EXPECT_EQ(P().AsmLineAddresses("types.asm", l.line), std::vector<unsigned>{probe->start});

  // The compiler's .lst, whose addresses are relative to its area, through
  // its assembly line numbers.
  CProgram alone;
  alone.ReadCdb(ReadAll(base_ + ".cdb"));
  const std::string lst = ReadAll(base_ + ".lst");
  const unsigned lst_first = ProbeFirstLine(lst);
  ASSERT_GT(lst_first, 0u);
  ASSERT_TRUE(alone.ReadListing(base_ + ".lst", lst));
  EXPECT_EQ(alone.AsmLineAddresses("types.lst", lst_first), std::vector<unsigned>{probe->start});
  ASSERT_TRUE(alone.AsmLineAt(probe->start, &l));
  EXPECT_EQ(l.line, lst_first);
}

TEST_F(CProgramTest, CallStackThreeCallsDeepAndInAnInterrupt) {
  REQUIRE_TOOL("sdcc");
  Build("calls");
  MemoryAccess& mem = MachineMemory();
  // In the interrupt routine, while main waits for the ticks.
  RunToMark("ticks = n + 1;");
  std::vector<CFrame> s = Stack();
  ASSERT_EQ(s.size(), 2u);
  ASSERT_NE(s[0].fn, nullptr);
  EXPECT_EQ(s[0].fn->name, "tick");
  EXPECT_TRUE(s[0].fn->isr);
  EXPECT_EQ(s[0].fn->interrupt, 1);
  EXPECT_EQ(s[0].fn->bank, 1);
  ASSERT_NE(s[1].fn, nullptr);
  EXPECT_EQ(s[1].fn->name, "main");
  EXPECT_TRUE(s[1].interrupted);
  EXPECT_EQ(s[1].where.line, LineOf(Source(), "while (ticks < 3)"));
  // The routine's local, in r7 of the bank it switched to: what it just
  // read from ticks, one more at the next interrupt.
  EXPECT_EQ(IRAM(SFR_PSW) & 0x18, 0x08);
  EXPECT_EQ(Text("n"), "0 '\\0'");
  EXPECT_EQ(Number(Text("ticks")), "0");
  ASSERT_TRUE(RunTo(m.PC));
  EXPECT_EQ(Number(Text("n")), "1");
  EXPECT_EQ(Number(Text("ticks")), "1");
  // At timer 0's vector, right after the next hardware call: the
  // interrupted main under it, by the return address on top of the stack.
  ASSERT_TRUE(RunTo(0x000B));
  s = Stack();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].fn, nullptr);
  EXPECT_EQ(s[0].ret_slot, int(IRAM(SFR_SP)));
  ASSERT_NE(s[1].fn, nullptr);
  EXPECT_EQ(s[1].fn->name, "main");
  EXPECT_TRUE(s[1].interrupted);
  EXPECT_EQ(s[1].where.line, LineOf(Source(), "while (ticks < 3)"));

  // Three calls deep: leaf, middle, outer, main.
  RunToMark("/* leaf stop */");
  s = Stack();
  ASSERT_EQ(s.size(), 4u);
  const char* names[] = {"leaf", "middle", "outer", "main"};
  const char* marks[] = {"/* leaf stop */", "r = leaf(x + 1);", "r = middle(x + 1);", "v = outer(10);"};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(s[i].fn, nullptr) << i;
    EXPECT_EQ(s[i].fn->name, names[i]);
    EXPECT_TRUE(s[i].has_line);
    EXPECT_EQ(s[i].where.line, LineOf(Source(), marks[i])) << names[i];
    EXPECT_FALSE(s[i].interrupted);
  }
  // Each frame's return address lies where it says, high byte on top.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    ASSERT_GT(s[i].ret_slot, 0);
    EXPECT_EQ(unsigned(IRAM(unsigned(s[i].ret_slot)) << 8 | IRAM(unsigned(s[i].ret_slot) - 1)), s[i + 1].pc);
    EXPECT_EQ(s[i + 1].sp, unsigned(s[i].ret_slot - 2));
  }
  EXPECT_EQ(s[0].sp, IRAM(SFR_SP));
  // A register the callee may have changed is not shown in the caller.
  CObject x;
  std::string err;
  ASSERT_TRUE(P().Evaluate("x", s[1], mem, &x, &err)) << err;
  EXPECT_NE(P().Value(x, mem).text.find("not live across the call"), std::string::npos);
  EXPECT_EQ(Text("depth"), "3");

  // A routine of main's bank that calls a function: it pushed main's
  // registers, and main's v (in r7) is read from there, in the routine and
  // in the function it calls; back in main, r7 holds the same.
  RunToMark("/* isr call */");
  s = Stack();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].fn->name, "spin2");
  EXPECT_TRUE(s[1].interrupted);
  EXPECT_EQ(s[1].where.line, LineOf(Source(), "/* main spin */"));
  ASSERT_TRUE(P().Evaluate("v", s[1], mem, &x, &err)) << err;
  const std::string v = P().Value(x, mem).text;
  EXPECT_EQ(x.loc.bytes, std::vector<unsigned>{unsigned(s[0].ret_slot + 6)});  // after bits, acc, b, dpl, dph
  ASSERT_TRUE(RunTo(P().FunctionNamed("twice_of")->start));
  s = Stack();
  ASSERT_EQ(s.size(), 3u);
  ASSERT_TRUE(P().Evaluate("v", s[2], mem, &x, &err)) << err;
  EXPECT_EQ(P().Value(x, mem).text, v);
  ASSERT_TRUE(RunTo(s[2].pc));
  EXPECT_EQ(Text("v"), v);
  EXPECT_NE(v, "0 '\\0'");
}

TEST_F(CProgramTest, RecursionOnTheStack) {
  REQUIRE_TOOL("sdcc");
  Build("recurse");
  MemoryAccess& mem = MachineMemory();
  RunToMark("/* bottom */");
  std::vector<CFrame> s = Stack();
  // fact(5) .. fact(1), then main.
  ASSERT_EQ(s.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_NE(s[i].fn, nullptr);
    EXPECT_EQ(s[i].fn->name, "fact");
    CObject n;
    std::string err;
    ASSERT_TRUE(P().Evaluate("n", s[i], mem, &n, &err)) << err;
    // Saved by the caller around each call: fact(n - 1) is called with n live.
    EXPECT_EQ(Number(P().Value(n, mem).text), std::to_string(i + 1)) << "frame " << i;
  }
  EXPECT_EQ(s[5].fn->name, "main");
  EXPECT_EQ(s[1].where.line, LineOf(Source(), "below = fact(n - 1);"));

  // A library routine without debug records, named by the map: out_u's
  // first v % 10.
  const Symbol* mod = dbg.symbols.Find("__modulong");
  ASSERT_NE(mod, nullptr);
  ASSERT_TRUE(RunTo(mod->addr));
  s = Stack();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].fn, nullptr);
  EXPECT_EQ(s[0].label, "__modulong");
  const char* callers[] = {"out_u", "show_u", "main"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(s[i + 1].fn, nullptr) << i;
    EXPECT_EQ(s[i + 1].fn->name, callers[i]);
  }
  // out_u's v, on the stack by out_u's frame pointer: fact(5).
  CObject v;
  std::string err;
  ASSERT_TRUE(P().Evaluate("v", s[1], mem, &v, &err)) << err;
  EXPECT_EQ(P().Value(v, mem).text, "120");

  // At sum3's first byte, before its prologue has set the frame pointer.
  const CFunction* sum3 = P().FunctionNamed("sum3");
  ASSERT_NE(sum3, nullptr);
  ASSERT_TRUE(RunTo(sum3->start));
  EXPECT_EQ(Text("b"), "100000");
  EXPECT_EQ(Text("c"), "120 'x'");

  // Arguments and locals on the stack, by the frame pointer.
  RunToMark("/* sum3 stop */");
  EXPECT_EQ(Text("a"), "-20");
  EXPECT_EQ(Text("b"), "100000");
  EXPECT_EQ(Text("c"), "120 'x'");
  s = Stack();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].fn->name, "main");
  // The .cdb named alone (--symbols): the frame pointer from the map beside.
  ResetDebugInfo();
  ASSERT_TRUE(LoadSymbolFile(base_ + ".cdb", &err)) << err;
  EXPECT_EQ(dbg.files.size(), 1u);
  EXPECT_EQ(Text("b"), "100000");
  // What the program printed: fact(5), then sum3's result.
  Run(3000000);
  EXPECT_NE(g_serial.find("fact5=120 sum3=100100"), std::string::npos) << g_serial;
}

TEST_F(CProgramTest, TwoModulesKeepTheirStaticsApart) {
  REQUIRE_TOOL("sdcc");
  Build("modules");
  MemoryAccess& mem = MachineMemory();
  // Both modules' records are in the first module's .cdb.
  EXPECT_EQ(P().Modules(), (std::vector<std::string>{"modules", "modules_b"}));
  int helpers = 0;
  for (const CFunction& f : P().Functions()) helpers += f.name == "helper";
  EXPECT_EQ(helpers, 2);

  const std::string b_source = dir_ + "/modules/modules_b.c";
  const unsigned stop = LineOf(b_source, "/* b stop */");
  std::vector<unsigned> at = P().LineAddresses("modules_b.c", stop);
  ASSERT_EQ(at.size(), 1u);
  ASSERT_TRUE(RunTo(at[0]));
  const CFunction* fn = P().FunctionAt(m.PC);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->name, "twice");
  EXPECT_EQ(fn->module, "modules_b");
  EXPECT_EQ(fn->file, "modules_b.c");
  std::string statics;
  for (const CVariable* v : P().Statics(m.PC)) statics += v->module + "." + v->name + " ";
  EXPECT_EQ(statics, "modules_b.count ");
  EXPECT_EQ(Text("count"), "20");
  EXPECT_EQ(Text("shared"), "5");

  // In main's frame, its own module's count.
  std::vector<CFrame> s = Stack();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].fn->name, "main");
  EXPECT_EQ(s[1].where.file, "modules.c");
  EXPECT_EQ(s[1].where.line, LineOf(Source(), "r = twice(helper(1));"));
  CObject count;
  std::string err;
  ASSERT_TRUE(P().Evaluate("count", s[1], mem, &count, &err)) << err;
  Run(2000000);
  EXPECT_EQ(P().Value(count, mem).text, Printed()["count"]) << g_serial;
  EXPECT_EQ(Printed()["r"], "67");
}

TEST_F(CProgramTest, LargeModelKeepsParametersAndLocalsInExternalRam) {
  REQUIRE_TOOL("sdcc");
  Build("large");
  RunToMark("/* large stop */");
  for (const char* name : {"r", "by", "count", "table"}) {
    const CVariable* v = P().Lookup(name, m.PC);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->space, CSpace::Xdata) << name;
  }
  EXPECT_EQ(Text("by"), "7");
  EXPECT_EQ(P().Value(Eval("r"), MachineMemory()).type_name, "struct rec *");
  EXPECT_NE(Text("r").find("(xdata)"), std::string::npos) << Text("r");
  EXPECT_EQ(Text("r->name"), "\"c\"");
  EXPECT_EQ(Text("table[2].name[0]"), "99 'c'");
  EXPECT_EQ(Text("r->id"), "3000");
  const long product = std::stol(Text("r->id")) * std::stol(Text("by"));
  // v has no address in the .cdb (kept in registers): no place shown.
  EXPECT_NE(Text("v").find("no address"), std::string::npos);
  Run(2000000);
  std::map<std::string, std::string> printed = Printed();
  EXPECT_EQ(Text("count"), printed["count"]);
  EXPECT_EQ(Text("table[1].id"), printed["t1.id"]);
  EXPECT_EQ(Number(Text("table[2].name[0]")), printed["t2.name0"]);
  // The program printed r->id * by + count.
  EXPECT_EQ(std::stol(printed["scale"]), product + std::stol(printed["count"]));
}

// A memory of its own for hand-made programs: code and internal RAM.
struct FakeMemory : MemoryAccess {
  uint8_t code[0x1000] = {};
  uint8_t iram[256] = {};
  int Read(MemSpace s, unsigned a) override {
    if (s == MemSpace::Code) return a < sizeof code ? code[a] : -1;
    if (s == MemSpace::Iram) return a < 256 ? iram[a] : -1;
    if (s == MemSpace::Sfr) return a >= 0x80 && a < 256 ? iram[a] : -1;
    return -1;
  }
  bool Write(MemSpace, unsigned, uint8_t) override { return false; }
};

// Return addresses by the data sheet's encodings: an ACALL (2 bytes,
// aaa10001 and the low address byte) and an interrupt's hardware call,
// under bytes pushed on top of them.
TEST(CProgramStack, AcallAndInterruptUnderPushedBytes) {
  CProgram p;
  p.ReadCdb(
      "M:m\n"
      "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
      "F:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
      "F:G$isr$0_0$0({2}DF,SV:S),C,0,0,1,0,1\n"
      "L:G$main$0$0:100\nL:XG$main$0$0:1FF\nL:G$f$0$0:200\nL:XG$f$0$0:2FF\nL:G$isr$0$0:300\nL:XG$isr$0$0:3FF\n"
      "L:C$m.c$10$1_0$1:100\nL:C$m.c$11$1_0$1:102\nL:C$m.c$12$1_0$1:150\nL:C$m.c$20$1_0$2:200\n"
      "L:C$m.c$30$1_0$3:300\n");
  FakeMemory mem;
  mem.code[0x100] = 0x51, mem.code[0x101] = 0x00;  // ACALL 0200
  // In f: its return address 0102 at 08/09, then two bytes it pushed whose
  // pair would read 3412 (no call ends before it).
  mem.iram[0x08] = 0x02, mem.iram[0x09] = 0x01, mem.iram[0x0A] = 0x12, mem.iram[0x0B] = 0x34;
  std::vector<CFrame> s = p.CallStack(0x205, 0x0B, mem);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].fn->name, "f");
  EXPECT_EQ(s[0].ret_slot, 0x09);
  EXPECT_EQ(s[1].fn->name, "main");
  EXPECT_EQ(s[1].pc, 0x102u);
  EXPECT_EQ(s[1].where.line, 10u);  // the call's line, not the next one
  EXPECT_FALSE(s[1].interrupted);

  // In the interrupt routine after its prologue (PUSH ACC, PUSH PSW): main
  // was stopped at 0150, which follows no call.
  mem.code[0x300] = 0xC0, mem.code[0x301] = 0xE0, mem.code[0x302] = 0xC0, mem.code[0x303] = 0xD0;
  mem.iram[0x08] = 0x50, mem.iram[0x09] = 0x01, mem.iram[0x0A] = 0x00, mem.iram[0x0B] = 0x08;
  s = p.CallStack(0x304, 0x0B, mem);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].fn->isr);
  EXPECT_EQ(s[0].ret_slot, 0x09);
  EXPECT_EQ(s[1].fn->name, "main");
  EXPECT_EQ(s[1].pc, 0x150u);
  EXPECT_TRUE(s[1].interrupted);
  EXPECT_EQ(s[1].where.line, 12u);
  // Outside every function: the address alone.
  s = p.CallStack(0x800, 0x07, mem);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].fn, nullptr);
  EXPECT_EQ(s[0].label, "0x0800");
}

// Lines that are not well formed are passed over; the good ones around them
// are read.
TEST(CProgramCdb, MalformedRecordsAreSkipped) {
  const char* bad[] = {
      "S:", "S:G$", "S:G$x$0_0$0", "S:G$x$0_0$0(", "S:G$x$0_0$0({1}SC:U)", "S:G$x$0_0$0({1}SC:U),",
      "S:G$x$0_0$0({1}QQ:U),E,0,0", "S:G$x$0_0$0({x}SC:U),E,0,0", "S:G$x$0_0$0({1}DA99999999999d,SC:U),E,0,0",
      "S:G$x$0_0$0({1}SB9$40:U),H,0,0", "S:Lmain$($1_0$0({1}SC:U),R,0,0,[r9,", "F:G$f$0_0$0({2}SV:S),C,0,0,0,0,0",
      "T:Fm$s[({0}S:S$a$0_0$0({1}SC:U),Z,0,0", "T:Fm$s[({zz}S:S$a$0_0$0({1}SC:U),Z,0,0)]", "L:C$f.c$x$0_0$0:10",
      "L:C$f.c$0$0_0$0:10", "L:G$y$0_0$0:XYZ", "L:A$m:10", "L:XG$:10", "L::", "M", "Z:zzz",
      "S:G$deep$0_0$0({1}DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,DA1d,SC:U),E,0,0",
  };
  std::string text = "M:m\nS:G$good$0_0$0({2}SI:S),E,0,0\n";
  for (const char* b : bad) text += std::string(b) + "\n";
  text += "L:G$good$0_0$0:30\nT:Fm$pt[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$y$0_0$0({1}SC:S),Z,0,0)]\n"
          "S:G$p$0_0$0({3}STpt:S),E,0,0\nL:G$p$0_0$0:32\n";
  // A structure holding an array of one defined after it.
  text += "T:Fm$outer[({0}S:S$in$0_0$0({6}DA2d,STlater:S),Z,0,0)]\n"
          "T:Fm$later[({0}S:S$a$0_0$0({2}SI:S),Z,0,0)({2}S:S$b$0_0$0({1}SC:S),Z,0,0)]\n"
          "S:G$o$0_0$0({6}STouter:S),E,0,0\n"
          "S:G$gp$0_0$0({3}DG,STpt:S),E,0,0\nL:G$gp$0_0$0:40\n";
  CProgram p;
  p.ReadCdb(text);
  std::vector<const CVariable*> g = p.Globals();
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[2]->type->size, 6u);
  EXPECT_EQ(g[0]->name, "good");
  EXPECT_EQ(g[0]->addr, 0x30u);
  EXPECT_EQ(g[1]->type->Name(), "struct pt");
  EXPECT_EQ(g[1]->type->size, 3u);
  EXPECT_TRUE(p.Functions().empty());

  // A fake memory: -300 and -5 in the structure.
  struct Fake : MemoryAccess {
    uint8_t iram[256] = {};
    int Read(MemSpace s, unsigned a) override { return s == MemSpace::Iram && a < 256 ? iram[a] : -1; }
    bool Write(MemSpace s, unsigned a, uint8_t v) override {
      if (s != MemSpace::Iram || a > 255) return false;
      iram[a] = v;
      return true;
    }
  } mem;
  mem.iram[0x32] = 0xD4, mem.iram[0x33] = 0xFE, mem.iram[0x34] = 0xFB;
  CObject o;
  std::string err;
  ASSERT_TRUE(p.Evaluate("p.x", CFrame{}, mem, &o, &err)) << err;
  EXPECT_EQ(p.Value(o, mem).text, "-300");
  ASSERT_TRUE(p.Evaluate("p.y", CFrame{}, mem, &o, &err)) << err;
  EXPECT_EQ(p.Value(o, mem).text, "-5");
  // Through a generic pointer to it (tag 40: internal RAM).
  mem.iram[0x40] = 0x32, mem.iram[0x41] = 0x00, mem.iram[0x42] = 0x40;
  const struct {
    const char* expr;
    const char* text;
  } via[] = {{"gp", "0x0032 (data)"}, {"gp->x", "-300"}, {"gp[0].y", "-5"}, {"*gp", "{...}"}};
  for (const auto& c : via) {
    ASSERT_TRUE(p.Evaluate(c.expr, CFrame{}, mem, &o, &err)) << c.expr << ": " << err;
    EXPECT_EQ(p.Value(o, mem).text, c.text) << c.expr;
  }
  EXPECT_EQ(p.Value(o, mem).type_name, "struct pt");
  ASSERT_TRUE(p.SetValue(p.Children(o, mem)[0], "0x7fff", mem, &err)) << err;
  EXPECT_EQ(mem.iram[0x32], 0xFF);
  EXPECT_EQ(mem.iram[0x33], 0x7F);
  // A tag of no space.
  mem.iram[0x42] = 0x20;
  ASSERT_TRUE(p.Evaluate("gp", CFrame{}, mem, &o, &err)) << err;
  EXPECT_EQ(p.Value(o, mem).text, "0x200032");
  ASSERT_TRUE(p.Evaluate("gp->x", CFrame{}, mem, &o, &err)) << err;
  EXPECT_EQ(p.Value(o, mem).text, "<a generic pointer of unknown space>");
  EXPECT_FALSE(p.SetValue(o, "1", mem, &err));
  EXPECT_EQ(err, "gp->x cannot be set: a generic pointer of unknown space");
  const char* bad_exprs[] = {"", "nothing", "p.z", "p[1]", "*p", "p.", "good.x", "p.x]", "p.x[", "1"};
  for (const char* e : bad_exprs) {
    err.clear();
    EXPECT_FALSE(p.Evaluate(e, CFrame{}, mem, &o, &err)) << e;
    EXPECT_FALSE(err.empty()) << e;
  }
  // Listings that hold no listing lines.
  EXPECT_FALSE(p.ReadListing("m.rst", "nothing here\n\n      0000"));
}

}  // namespace

// Type names as C declares them (the .cdb chains outermost first), and a
// char array's text up to its last byte that is not 0.
TEST(CProgramCdb, TypeNamesAndCharArrayText) {
  const struct {
    const char* chain;
    const char* name;
  } types[] = {
      {"({6}DA3d,DC,SC:U)", "unsigned char __code *[3]"},       // __code char *names[3]
      {"({2}DC,DA3d,SC:U)", "unsigned char (__code *)[3]"},     // char (*p)[3] into code
      {"({9}DA3d,DG,DA4d,SC:S)", "signed char (*[3])[4]"},      // signed char (*a[3])[4]
      {"({3}DG,DF,SV:S)", "void (*)()"},                        // void (*f)()
      {"({12}DA2d,DA3d,SI:S)", "int [2][3]"},
      {"({1}SC:S)", "signed char"},
      {"({1}SC:U)", "unsigned char"},
      {"({2}DX,SC:U)", "__xdata unsigned char *"},
  };
  std::string text = "M:m\n";
  int n = 0;
  for (const auto& t : types) text += "S:G$v" + std::to_string(n++) + "$0_0$0" + t.chain + ",E,0,0\n";
  text += "S:G$table$0_0$0({4}DA4d,SC:U),E,0,0\nL:G$table$0_0$0:30\n";
  CProgram p;
  p.ReadCdb(text);
  std::vector<const CVariable*> g = p.Globals();
  ASSERT_EQ(g.size(), std::size(types) + 1);
  for (size_t k = 0; k < std::size(types); ++k) EXPECT_EQ(g[k]->type->Name(), types[k].name) << types[k].chain;

  struct Fake : MemoryAccess {
    uint8_t iram[256] = {};
    int Read(MemSpace s, unsigned a) override { return s == MemSpace::Iram && a < 256 ? iram[a] : -1; }
    bool Write(MemSpace, unsigned, uint8_t) override { return false; }
  } mem;
  const struct {
    uint8_t bytes[4];
    const char* text;
  } tables[] = {
      {{0x00, 0x1D, ':', '\''}, "\"\\x00\\x1d:'\""},  // a byte table that starts with 0
      {{'h', 'i', 0, 0}, "\"hi\""},
      {{'h', 0, 'i', 0}, "\"h\\x00i\""},
      {{0, 0, 0, 0}, "\"\""},
      {{'a', 'b', 'c', 'd'}, "\"abcd\""},
  };
  for (const auto& t : tables) {
    std::copy(std::begin(t.bytes), std::end(t.bytes), mem.iram + 0x30);
    CObject o;
    std::string err;
    ASSERT_TRUE(p.Evaluate("table", CFrame{}, mem, &o, &err)) << err;
    EXPECT_EQ(p.Value(o, mem).text, t.text);
  }
}
