// C programs of the kind users write (tests/sdcc/*.c: printf to the serial
// port, varargs, reentrant and recursive functions, __idata, __xdata and
// __pdata data, timer, serial and external interrupts and the instruction
// after which each is taken, timer 2 as the baud
// clock, serial input from a file, long and float arithmetic, switch tables, structures and strings,
// small, medium and large model), built with SDCC
// and run in sim51 --standard and in s51 by tests/sdcc/compare.sh, which
// compares what they send through the serial port byte for byte.
// Also the harness that runs SDCC's own regression suite in both
// (tests/sdcc-regression/run.sh), on a small stand-in for SDCC's tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
};

// Runs a script of the source tree (`script`, relative to it) with `args`
// and returns its output.
Result RunScript(const std::string& script, const std::string& args) {
  Result r;
  std::string cmd = "sh '" SIM51_SOURCE_DIR "/" + script + "' " + args + " 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

// The comparison script with `args`.
Result Compare(const std::string& args) { return RunScript("tests/sdcc/compare.sh", args); }

TEST(SdccPrograms, PrintInStandardModeWhatTheyPrintInS51) {
  REQUIRE_TOOL("sdcc", "packihx", "s51");
  std::string work = ScratchDir("sdcc_programs");
  // The build whose interrupt call takes s51's one cycle, not the data
  // sheet's two: the blink counts timer ticks that depend on that cycle.
  Result r = Compare("--quiet --jobs 4 --sim51 '" SIM51_S51TIMING_BIN "' --work '" + work + "' '" SIM51_SOURCE_DIR "/tests/sdcc'");
  // Every program agrees: the script, four programs at a time, prints only
  // its summary.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" same, 0 differ, 0 stopped by s51, 0 not built\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("DIFFER"), std::string::npos) << r.out;
}

// The script itself tells a difference: run without --standard (a wrapper
// drops the option), a program that keeps data in upper internal RAM sends
// something else, and the script says so with both outputs.
TEST(SdccPrograms, CompareScriptReportsADifference) {
  REQUIRE_TOOL("sdcc", "packihx", "s51");
  std::string work = ScratchDir("sdcc_compare_differ");
  WriteFile(work + "/sim51-default.sh",
            "#!/bin/sh\nfor a; do shift; [ \"$a\" = --standard ] || set -- \"$@\" \"$a\"; done\nexec '" SIM51_BIN
            "' \"$@\"\n");
  ASSERT_EQ(chmod((work + "/sim51-default.sh").c_str(), 0755), 0);
  Result r = Compare("--limit 2000000 --sim51 '" + work + "/sim51-default.sh' --work '" + work + "/runs' '" +
                     SIM51_SOURCE_DIR "/tests/sdcc/memory.c'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("DIFFER  memory: first difference at byte 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("        s51:   \"high 7392 low 1968 below80 36\\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("compared 1 programs: 0 same, 1 differ"), std::string::npos) << r.out;
}

// tests/sdcc-regression/run.sh on a small stand-in for SDCC's source tree,
// laid out as the script expects it: a case generator, a test framework
// whose main runs the case and ends in _exitEmu, the port's serial mode 0
// output and s51 commands, and three cases: one that prints the parity of A,
// one that sends 0x00 and 0xFF bytes, and one that does not compile.
struct StandIn {
  const char* path;
  const char* text;
};
const StandIn kStandInTree[] = {
    {"generate-cases.py",
     "import os, shutil, sys\n"
     "os.makedirs(sys.argv[2], exist_ok=True)\n"
     "shutil.copy(sys.argv[1], os.path.join(sys.argv[2], os.path.basename(sys.argv[1])))\n"},
    {"fwk/include/testfwk.h", "void __prints(const char *s);\nvoid _putchar(char c);\nvoid __runSuite(void);\n"},
    {"fwk/lib/testfwk.c",
     "#include <testfwk.h>\n"
     "void _exitEmu(void);\n"
     "void __prints(const char *s) { while (*s) _putchar(*s++); }\n"
     "void main(void) { __runSuite(); __prints(\"--- Summary: 0/1/1: done\\n\"); _exitEmu(); }\n"},
    {"fwk/lib/statics.c", "char statics_byte;\n"},
    {"fwk/lib/extern1.c", "char extern1_byte;\n"},
    {"fwk/lib/extern2.c", "char extern2_byte;\n"},
    {"fwk/lib/fwk.lib", "statics.rel\nextern1.rel\nextern2.rel\n"},
    {"ports/mcs51-common/support.c",
     "#include <8052.h>\n"
     "unsigned char _sdcc_external_startup(void) { TI = 1; return 0; }\n"
     "void _putchar(char c) { while (!TI) ; TI = 0; SBUF = c; }\n"
     "void _exitEmu(void) { while (!TI) ; *(char __idata *)0 = *(volatile char __xdata *)0x7654; }\n"},
    {"ports/mcs51-common/T2_isr.c", "void T2_isr(void) __interrupt(5) {}\n"},
    {"ports/mcs51-common/fwk.lib", "T2_isr.rel\n"},
    {"ports/mcs51-common/uCsim.cmd", "break xram r 0x7654\nrun\nstate\nquit\n"},
    {"tests/parity.c",
     "#include <testfwk.h>\n#include <8052.h>\n"
     "void __runSuite(void) { ACC = 7; __prints(P ? \"odd\\n\" : \"even\\n\"); }\n"},
    {"tests/bytes.c",
     "#include <testfwk.h>\n"
     "void __runSuite(void) { _putchar(0); _putchar(0xFF); _putchar('\\n'); }\n"},
    {"tests/broken.c", "void __runSuite(void) { this is not C }\n"},
};

// The regression suite's script with `args`.
Result Regression(const std::string& args) { return RunScript("tests/sdcc-regression/run.sh", args); }

std::string MakeStandInTree(const std::string& work) {
  const std::string reg = work + "/sdcc/support/regression";
  for (const StandIn& f : kStandInTree) {
    std::string path = reg + "/" + f.path;
    std::string mk = "mkdir -p '" + path.substr(0, path.rfind('/')) + "'";
    if (std::system(mk.c_str()) != 0) return "";
    WriteFile(path, f.text);
  }
  return work + "/sdcc";
}

TEST(SdccRegression, ScriptComparesOutputStateAndCountAndReportsADifference) {
  REQUIRE_TOOL("sdcc", "packihx", "s51", "python3");
  std::string work = ScratchDir("sdcc_regression");
  std::string tree = MakeStandInTree(work);
  ASSERT_FALSE(tree.empty());
  WriteFile(work + "/sim51-default.sh",
            "#!/bin/sh\nfor a; do shift; [ \"$a\" = --standard ] || set -- \"$@\" \"$a\"; done\nexec '" SIM51_BIN
            "' \"$@\"\n");
  ASSERT_EQ(chmod((work + "/sim51-default.sh").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string sim51;
    int status;
    const char* row;  // the summary's row for the small model
    const char* line;
  } const cases[] = {
      {"--standard: both agree", SIM51_BIN, 0,
       "small                   3      2          0                1          0              0                    0    0",
       "nobuild small broken/broken "},
      {"without --standard the port's TI never comes", work + "/sim51-default.sh", 1,
       "small                   3      0          2                1          0              0                    0    0",
       "differ small parity/parity sim51 did not reach the end (status 3: "},
  };
  for (const Case& c : cases) {
    Result r = Regression("-j 3 --limit 2000000 --sim51 '" + c.sim51 + "' --work '" + work + "/runs' '" + tree + "'");
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.row), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << "\n" << r.out;
    if (c.status != 0) continue;
    // The bytes 00 and FF went out as they are, and the parity is odd.
    for (const char* name : {"bytes/bytes", "parity/parity"}) {
      std::string sent;
      std::FILE* f = std::fopen((work + "/runs/small/cases/" + name + "/sim51.ser").c_str(), "rb");
      ASSERT_NE(f, nullptr) << name;
      for (int ch; (ch = std::fgetc(f)) != EOF;) sent += char(ch);
      std::fclose(f);
      EXPECT_EQ(sent, std::string(name[0] == 'b' ? std::string("\0\xFF\n", 3) : std::string("odd\n")) +
                          "--- Summary: 0/1/1: done\n")
          << name;
    }
  }
}

}  // namespace
