// Run control: the T and G field scans, T, G and P runs, breakpoints, the
// clock commands and the reset.
#include <string>

#include "console/compile.h"
#include "console/fieldscan.h"
#include "console/runctl.h"
#include "console_util.h"

namespace {

TEST(FieldScan, Trace) {
  const struct { const char* line; bool has_start; unsigned start, count; } cases[] = {
      {"T", false, 0, 1},
      {"T100", true, 0x100, 1},
      {"T100+5", true, 0x100, 5},
      {"T100+200", true, 0x100, 0x200},
      {"T 100", true, 0x100, 1},
      {"T0+10", true, 0, 0x10},
      {"T100+0", true, 0x100, 1},         // a count of 0 counts as 1
      {"T100 0FFH", true, 0x100, 0xFF},   // H ends the token
      {"T100++", true, 0x100, 0x100},     // a field end re-reads the buffer
      {"T12345", true, 0x2345, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TraceFields f = ScanTraceFields(c.line);
    EXPECT_EQ(f.has_start, c.has_start);
    if (c.has_start) {
      EXPECT_EQ(f.start, c.start);
    }
    EXPECT_EQ(f.count, c.count);
  }
}

TEST(FieldScan, Go) {
  const struct { const char* line; bool has_start; unsigned start, end; } cases[] = {
      {"G", false, 0, 0x1FFF},
      {"G100", true, 0x100, 0x1FFF},
      {"G100+5", true, 0x100, 0x5},
      {"G100+200", true, 0x100, 0x200},
      {"G 100", false, 0, 0x100},   // a blank first: the number is the end
      {"G100 200", true, 0x100, 0x200},
      {"G0,,", true, 0, 0},         // the second field re-reads the start digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GoFields f = ScanGoFields(c.line);
    EXPECT_EQ(f.has_start, c.has_start);
    if (c.has_start) {
      EXPECT_EQ(f.start, c.start);
    }
    EXPECT_EQ(f.end, c.end);
  }
}

class RunTest : public ConsoleTest {};

TEST_F(RunTest, SetBreak) {
  const struct {
    const char* line;
    int bp1, bp2, bp3;
    const char* out;
  } cases[] = {
      {"H1 100", 0x100, -1, -1, "Break Point 1 :0100"},
      {"H 1 100", 0x1, -1, -1, "Break Point 1 :0001"},
      {"H2 0ABC", -1, 0xABC, -1, "Break Point 2 :0ABC"},
      {"H3", -1, -1, 0, "Break Point 3 :0000"},
      {"H4 100", -1, -1, -1, ""},
      {"H", -1, -1, -1, ""},
      {"H1 0FFFF", -1, -1, -1, "Break Point 1 :FFFF"},  // FFFF is the unset mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    m.BreakPoint1 = m.BreakPoint2 = m.BreakPoint3 = -1;
    ClrScr();
    Run(SetBreak, c.line);
    EXPECT_EQ(m.BreakPoint1, c.bp1);
    EXPECT_EQ(m.BreakPoint2, c.bp2);
    EXPECT_EQ(m.BreakPoint3, c.bp3);
    EXPECT_EQ(Row(0), c.out);
  }
  m.BreakPoint1 = 1;
  m.BreakPoint2 = 2;
  m.BreakPoint3 = 3;
  ClrScr();
  Run(SetBreak, "H0");
  EXPECT_EQ(m.BreakPoint1, -1);
  EXPECT_EQ(m.BreakPoint2, -1);
  EXPECT_EQ(m.BreakPoint3, -1);
  EXPECT_EQ(Row(0), "Clear all break point.");
}

TEST_F(RunTest, CheckBreakPointReportsTheFirstMatch) {
  m.BreakPoint1 = 0x20;
  m.BreakPoint2 = 0x10;
  m.BreakPoint3 = 0x10;
  m.PC = 0x10;
  EXPECT_EQ(CheckBreakPoint(), 1);
  EXPECT_EQ(Row(1), "Break Point 2");
  EXPECT_EQ(con.Py, 1);
  m.PC = 0x30;
  EXPECT_EQ(CheckBreakPoint(), 0);
  EXPECT_EQ(con.Py, 1);
  m.BreakPoint1 = m.BreakPoint2 = m.BreakPoint3 = -1;
  m.PC = 0xFFFF;  // an unset breakpoint never matches
  EXPECT_EQ(CheckBreakPoint(), 0);
  m.BreakPoint1 = int16_t(0x9000);  // a high address kept as a signed word
  m.PC = 0x9000;
  EXPECT_EQ(CheckBreakPoint(), 1);
}

// 0000 MOV A,#12 / 0002 INC A / 0003 INC A / 0004 SJMP 0004
void PutCountProgram() { PutMem(AREA_ROM, 0, {0x74, 0x12, 0x04, 0x04, 0x80, 0xFE}); }

TEST_F(RunTest, TraceShowsEachStepAndStopsAtABreakpoint) {
  PutCountProgram();
  m.BreakPoint1 = 3;
  Run(Trace, "T0+5");
  EXPECT_EQ(m.PC, 3u);
  EXPECT_EQ(m.RAM[0][SFR_ACC], 0x13);
  const std::string s = Screen();
  EXPECT_EQ(Count(s, " A   B   R0"), 2);
  EXPECT_EQ(Count(s, "Break Point 1"), 1);
  EXPECT_EQ(Rows().back(), "Break Point 1");
  // The last display shows the instruction about to run.
  EXPECT_EQ(Row(con.Py - 1), RowBuilder().at(0, "0003 :  04").at(18, " INC A").str());
}

TEST_F(RunTest, TraceCount) {
  PutCountProgram();
  Run(Trace, "T");  // one step from PC 0
  EXPECT_EQ(m.PC, 2u);
  Run(Trace, "T0+3");
  EXPECT_EQ(m.PC, 4u);
  EXPECT_EQ(m.RAM[0][SFR_ACC], 0x14);
}

TEST_F(RunTest, TraceStopsAtTheEdgeOfProgramMemory) {
  m.PC = 0x2FFE;  // a NOP, then the end of the area
  Run(Trace, "T2FFE+5");
  EXPECT_EQ(m.PC, 0x2FFFu);
  EXPECT_EQ(Count(Screen(), " A   B   R0"), 1);
  EXPECT_EQ(Rows().back(), "PC out of Memory");
}

TEST_F(RunTest, GoRunsToBreakpointOrEnd) {
  // Each breakpoint, set with its H command, stops G there.
  for (const char* n : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("H") + n);
    PutCountProgram();
    m.BreakPoint1 = m.BreakPoint2 = m.BreakPoint3 = -1;
    Run(SetBreak, (std::string("H") + n + " 3").c_str());
    ClrScr();
    Run(Go, "G0 3");  // without the stop, to 4
    EXPECT_EQ(m.PC, 3u);
    EXPECT_EQ(m.RAM[0][SFR_ACC], 0x13);
    const std::string s = Screen();
    EXPECT_EQ(Row(1), "Type 'ESC' to stop program...");
    EXPECT_EQ(Count(s, std::string("Break Point ") + n), 1);
    EXPECT_EQ(Count(s, "Break Point"), 1);
    EXPECT_EQ(Count(s, " A   B   R0"), 1);
  }

  // H0 clears all three: G runs to its end address, whose instruction runs
  // too.
  Run(SetBreak, "H1 2");
  Run(SetBreak, "H2 2");
  Run(SetBreak, "H3 3");
  Run(SetBreak, "H0");
  ClrScr();
  Run(Go, "G0 3");
  EXPECT_EQ(m.PC, 4u);
  EXPECT_EQ(m.RAM[0][SFR_ACC], 0x14);
  EXPECT_EQ(Count(Screen(), "Break Point"), 0);
}

TEST_F(RunTest, GoFromAboveTheEndRunsNothing) {
  m.PC = 0x2000;
  m.CLOCK = 0;
  Run(Go, "G");
  EXPECT_EQ(m.PC, 0x2000u);
  EXPECT_EQ(m.CLOCK, 0.0);
  EXPECT_EQ(Row(1), "Type 'ESC' to stop program...");
  EXPECT_EQ(Count(Screen(), " A   B   R0"), 1);
}

TEST_F(RunTest, GoStopsAtTheEndOfProgramMemory) {
  m.PC = 0x2FF0;  // NOPs up to the end of the area
  Run(Go, "G 0FFFF");
  EXPECT_EQ(m.PC, 0x2FFFu);
}

TEST_F(RunTest, StepRunsANestedCallThrough) {
  // 0000 LCALL 0100 / 0003 NOP; 0100 LCALL 0200 / 0103 RET; 0200 INC A / 0201 RET
  PutMem(AREA_ROM, 0x000, {0x12, 0x01, 0x00, 0x00});
  PutMem(AREA_ROM, 0x100, {0x12, 0x02, 0x00, 0x22});
  PutMem(AREA_ROM, 0x200, {0x04, 0x22});
  Run(Step, "P0");
  EXPECT_EQ(m.PC, 3u);
  EXPECT_EQ(m.RAM[0][SFR_ACC], 1);
  EXPECT_EQ(m.RAM[0][SFR_SP], 7);
  EXPECT_EQ(Count(Screen(), " A   B   R0"), 1);

  // On anything else P runs exactly one instruction.
  Run(Step, "P200");
  EXPECT_EQ(m.PC, 0x201u);
  EXPECT_EQ(m.RAM[0][SFR_ACC], 2);
}

TEST_F(RunTest, StepStopsAtABreakpointInsideTheCall) {
  PutMem(AREA_ROM, 0x000, {0x12, 0x01, 0x00, 0x00});
  PutMem(AREA_ROM, 0x100, {0x04, 0x04, 0x22});
  m.BreakPoint3 = 0x101;
  Run(Step, "P0");
  EXPECT_EQ(m.PC, 0x101u);
  EXPECT_EQ(Count(Screen(), "Break Point 3"), 1);
}

TEST_F(RunTest, StepOnAReturnRunsOnlyIt) {
  PutMem(AREA_ROM, 0x50, {0x22});
  m.RAM[0][SFR_SP] = 9;
  m.RAM[0][8] = 0x34;  // low byte pushed first
  m.RAM[0][9] = 0x12;
  m.PC = 0x50;
  Run(Step, "P50");
  EXPECT_EQ(m.PC, 0x1234u);
  EXPECT_EQ(m.RAM[0][SFR_SP], 7);
}

TEST_F(RunTest, ClockCommands) {
  m.CLOCK = 1500000;
  Run(Report, "REPORT CLOCK");
  EXPECT_EQ(Row(1), "Clock : 1.5 Sec");
  Run(Report, "REPORT");  // the loop answers this one
  EXPECT_EQ(con.Py, 1);

  m.PC = 0x123;
  Run(Reset, "RESET CLOCK");
  EXPECT_EQ(m.CLOCK, 0.0);
  EXPECT_EQ(m.PC, 0x123u);
  EXPECT_EQ(Row(2), "Clock : 0");
}

TEST_F(RunTest, ResetPutsTheRegistersBack) {
  for (unsigned r : {SFR_ACC, SFR_B, SFR_IE, SFR_IP, SFR_TCON, SFR_SCON, SFR_TMOD, SFR_TH1,
                     SFR_TL1, SFR_TH0, SFR_TL0, SFR_PSW, SFR_DPL, SFR_P1})
    m.RAM[0][r] = 0x5A;
  m.RAM[0][SFR_SP] = 0x40;
  m.RAM[0][0x30] = 0x77;
  m.PC = 0x321;
  m.CLOCK = 99;
  m.CompileFlag = 1;
  m.BreakPoint1 = 0x10;
  Run(Reset, "RESET");
  EXPECT_EQ(m.PC, 0u);
  EXPECT_EQ(m.RAM[0][SFR_SP], 7);
  EXPECT_EQ(m.CompileFlag, 0);
  for (unsigned r : {SFR_ACC, SFR_B, SFR_IE, SFR_IP, SFR_TCON, SFR_SCON, SFR_TMOD, SFR_TH1,
                     SFR_TL1, SFR_TH0, SFR_TL0})
    EXPECT_EQ(m.RAM[0][r], 0) << std::hex << r;
  for (unsigned r : {SFR_PSW, SFR_DPL, SFR_P1}) EXPECT_EQ(m.RAM[0][r], 0x5A) << std::hex << r;
  EXPECT_EQ(m.RAM[0][0x30], 0x77);
  EXPECT_EQ(m.CLOCK, 99.0);
  EXPECT_EQ(m.BreakPoint1, 0x10);
  EXPECT_EQ(Row(1), "Reset 8051 Simulator O.K.");
}

TEST_F(RunTest, CompileEmptyRangeStillTurnsTheListOn) {
  Compile(0x10, 0x0F);
  EXPECT_EQ(m.CompileFlag, 1);
  EXPECT_EQ(m.CompileData0 == nullptr || m.CompileData0->next == nullptr, true);
}

}  // namespace
