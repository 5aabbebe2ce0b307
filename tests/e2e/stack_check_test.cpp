// --stack-check: a push, a call or an interrupt's hardware call that takes
// SP from FF to 00 stops G, P and T after that step, as a breakpoint does,
// naming the PC; on both chips. Without the option such programs run on as
// a real chip does, and a program that stays within the stack runs the
// same with it as without.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "require_tool.h"

namespace {

const std::vector<std::string> kChips[] = {{}, {"--standard"}};

std::string ChipName(const std::vector<std::string>& chip) { return chip.empty() ? "default chip" : "--standard"; }

std::vector<std::string> With(std::vector<std::string> args, const std::string& more) {
  args.push_back(more);
  return args;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The SP and PC columns of the last register line a command printed.
std::string LastSpPc(const std::vector<std::string>& block) {
  for (size_t i = block.size(); i-- > 0;) {
    const std::string& l = block[i];
    if (i > 0 && block[i - 1].rfind(" --", 0) == 0 && l.size() >= 62) return l.substr(55, 7);
  }
  return "";
}

// The programs, typed in with EP. Each overflows once, the boundary just
// before it passing: SP FE takes a PUSH, FD a call or a hardware call.
struct Program {
  const char* name;
  std::vector<int> bytes;  // from 0000
  unsigned overflow_pc;    // what the message names
  const char* sp_pc;       // SP and PC after the step that overflowed
};
const Program kPrograms[] = {
    {"push",
     {0x75, 0x81, 0xFE,   // 0000 MOV SP,#0FEh
      0xC0, 0xE0,         // 0003 PUSH ACC: SP FF
      0xC0, 0xE0,         // 0005 PUSH ACC: SP 00
      0x80, 0xFE},        // 0007 SJMP $
     0x0005, "00 0007"},
    {"lcall then acall",
     {0x75, 0x81, 0xFD,   // 0000 MOV SP,#0FDh
      0x12, 0x00, 0x10,   // 0003 LCALL 0010: SP FF
      0x80, 0xFE,         // 0006 SJMP $
      0, 0, 0, 0, 0, 0, 0, 0,
      0x11, 0x20,         // 0010 ACALL 0020: SP 01
      0x22,               // 0012 RET
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x80, 0xFE},        // 0020 SJMP $
     0x0010, "01 0020"},
    {"lcall at FE",
     {0x75, 0x81, 0xFE,   // 0000 MOV SP,#0FEh
      0x12, 0x00, 0x08,   // 0003 LCALL 0008: SP 00
      0x80, 0xFE,         // 0006 SJMP $
      0x80, 0xFE},        // 0008 SJMP $
     0x0003, "00 0008"},
    // External interrupt 0 raised by the program itself (edge mode); the
    // hardware call pushes the address it interrupts, 000E.
    {"interrupt",
     {0x02, 0x00, 0x08,   // 0000 LJMP 0008
      0x80, 0xFE,         // 0003 SJMP $ (the routine)
      0, 0, 0,
      0x75, 0x81, 0xFE,   // 0008 MOV SP,#0FEh
      0xD2, 0x88,         // 000B SETB IT0
      0x75, 0xA8, 0x81,   // 000D MOV IE,#81h (EA, EX0)
      0xD2, 0x89,         // 0010 SETB IE0
      0x80, 0xFE},        // 0012 SJMP $
     0x0012, "00 0003"},
};

std::string TypeIn(const Program& p) { return EpLines(0, p.bytes); }

TEST(StackCheck, GStopsAtTheOverflowNamingThePc) {
  for (const auto& chip : kChips) {
    for (const Program& p : kPrograms) {
      SCOPED_TRACE(ChipName(chip) + ", " + p.name);
      char want[48];
      std::snprintf(want, sizeof want, "Stack overflow at PC %04X", p.overflow_pc);
      for (bool predecoded : {false, true}) {
        const std::string script = std::string(kStartN) + TypeIn(p) + (predecoded ? "COMPILE\n0\n7F\n" : "") +
                                   "G0\nQUIT\n";
        SimRun r = RunSim(script, With(With(chip, "--stack-check"), "--limit=100000"), "", false);
        EXPECT_EQ(r.exit_code, 0) << "the run went on to the limit\n" << r.out << r.err;
        const std::vector<std::string> g = Block(r.out, "G0");
        EXPECT_EQ(Count(r.out, "Stack overflow"), 1u) << r.out;
        ASSERT_GE(g.size(), 5u) << r.out;
        // Stopped as a breakpoint stops a run: the message, the registers.
        EXPECT_EQ(g[g.size() - 5], want) << r.out;
        EXPECT_EQ(LastSpPc(g), p.sp_pc) << r.out;
      }
      // Without the option the chip wraps and runs on.
      SimRun plain = RunSim(std::string(kStartN) + TypeIn(p) + "G0\nQUIT\n", With(chip, "--limit=100000"), "", false);
      EXPECT_EQ(plain.exit_code, 3) << plain.out << plain.err;
      EXPECT_EQ(plain.out.find("Stack overflow"), std::string::npos) << plain.out;
    }
  }
}

TEST(StackCheck, TraceAndStepStopThere) {
  for (const auto& chip : kChips) {
    SCOPED_TRACE(ChipName(chip));
    // T of ten steps ends after the third, the PUSH at FF.
    SimRun t = RunSim(std::string(kStartN) + TypeIn(kPrograms[0]) + "T0+10\nQUIT\n",
                      With(With(chip, "--stack-check"), "--limit=100000"), "", false);
    ASSERT_EQ(t.exit_code, 0) << t.err;
    const std::vector<std::string> tb = Block(t.out, "T0+10");
    EXPECT_EQ(Count(t.out, "\n A   B "), 3u) << t.out;
    ASSERT_FALSE(tb.empty());
    EXPECT_EQ(tb.back(), "Stack overflow at PC 0005") << t.out;
    EXPECT_EQ(LastSpPc(tb), "00 0007") << t.out;

    // P over the LCALL stops inside it, at the ACALL's target; a P on an
    // overflowing call stops after the call, not at its return.
    SimRun p = RunSim(std::string(kStartN) + TypeIn(kPrograms[1]) + "P0\nP\n" + TypeIn(kPrograms[2]) + "P0\nP\nQUIT\n",
                      With(With(chip, "--stack-check"), "--limit=100000"), "", false);
    ASSERT_EQ(p.exit_code, 0) << p.err;
    const std::vector<std::string> over = Block(p.out, "P", 0), at = Block(p.out, "P", 1);
    EXPECT_EQ(Count(p.out, "Stack overflow"), 2u) << p.out;
    ASSERT_FALSE(over.empty());
    EXPECT_EQ(over[1], "Stack overflow at PC 0010") << p.out;
    EXPECT_EQ(LastSpPc(over), "01 0020") << p.out;
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at[1], "Stack overflow at PC 0003") << p.out;
    EXPECT_EQ(LastSpPc(at), "00 0008") << p.out;
  }
}

// Programs that stay within the stack, with calls and interrupts, keyed
// and traced: the same transcript and the same screen with the option.
TEST(StackCheck, WithinTheStackRunsAsWithout) {
  const std::string examples = SIM51_SOURCE_DIR "/examples/";
  struct Case {
    const char* hex;
    std::vector<std::string> args;
    const char* keys;
  } cases[] = {
      {"EXTINTC.HEX", {}, "G\n{RUN}{WAIT 2000}{F5}{WAIT 300}{F6}{WAIT 300}{F6}{WAIT 300}{ESC}\nT+40\nP\nP\nD 100 10F\n"},
      {"EXTINT.HEX", {}, "G\n{RUN}{WAIT 2000}{F5}{WAIT 3}{ESC}\nT+20\nG0\n{RUN}{WAIT 2000}{F5}{WAIT 300}{ESC}\n"},
      {"CLOCKC.HEX", {"--standard"},
       "H1 2B\nG0\nH0\nG\n{RUN}{WAIT 3000000}{ESC}\nT+40\nP\nP\nP\nDI\nREPORT CLOCK\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const std::string script = std::string(kStartN) + "L " + c.hex + "\n" + c.keys;
    std::string shots[2], outs[2];
    for (int check = 0; check < 2; ++check) {
      const std::string dir = ScratchDir(std::string("stack_same_") + c.hex + (check ? "_checked" : ""));
      WriteFile(dir + "/" + c.hex, ReadFile(examples + c.hex));
      // A run that misses a stop ends at the limit rather than hangs.
      const std::vector<std::string> args = With(c.args, "--limit=20000000");
      SimRun r = RunSim(script, check ? With(args, "--stack-check") : args, dir);
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
      outs[check] = r.out;
      shots[check] = ReadFile(dir + "/screen.png");
    }
    EXPECT_EQ(outs[1], outs[0]);
    EXPECT_FALSE(shots[0].empty());
    EXPECT_EQ(shots[1], shots[0]) << "the screens differ";
    EXPECT_EQ(outs[0].find("Stack overflow"), std::string::npos);
  }
}

// A C program of SDCC's whose recursion outgrows the stack (--stack-auto):
// the check stops it at the push or call that took SP past FF.
TEST(StackCheck, SdccRecursionStopsWhereTheStackOverflows) {
  REQUIRE_TOOL("sdcc", "packihx");
  const std::string dir = ScratchDir("stack_sdcc");
  WriteFile(dir + "/deep.c",
            "unsigned char depth(unsigned char n) { return n ? depth(n - 1) + 1 : 0; }\n"
            "volatile unsigned char got;\n"
            "void main(void) { got = depth(200); while (1); }\n");
  ASSERT_EQ(std::system(("cd '" + dir +
                         "' && sdcc -mmcs51 --stack-auto deep.c >/dev/null 2>&1 && packihx deep.ihx > DEEP.HEX "
                         "2>/dev/null")
                            .c_str()),
            0);
  SimRun r = RunSim(std::string(kStartN) + "L DEEP.HEX\nG0\nQUIT\n", {"--standard", "--stack-check", "--limit=1000000"}, dir,
                    false);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const size_t at = r.out.find("Stack overflow at PC ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string pc = r.out.substr(at + 21, 4);
  const std::vector<std::string> g = Block(r.out, "G0");
  const std::string sp = LastSpPc(g).substr(0, 2);
  EXPECT_TRUE(sp == "00" || sp == "01") << r.out;
  // The instruction there is a push or a call.
  SimRun u = RunSim(std::string(kStartN) + "L DEEP.HEX\nU " + pc + " " + pc + "\n", {"--standard"}, dir, false);
  const std::vector<std::string> listing = Block(u.out, "U " + pc + " " + pc);
  ASSERT_GE(listing.size(), 2u) << u.out;
  const std::string text = listing[1].substr(26);
  EXPECT_TRUE(text.rfind("PUSH", 0) == 0 || text.rfind("LCALL", 0) == 0 || text.rfind("ACALL", 0) == 0)
      << listing[1];
}

}  // namespace
