// The data sheet's chip where s51 cannot be the reference (it sends a bit
// every 16 timer 1 overflows whatever SMOD says and shifts mode 2 faster),
// and the choice of the chip itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chip.h"
#include "core_util.h"

namespace {

struct SerialCase {
  const char* what;
  uint8_t scon, pcon, t2con;
  unsigned cycles;  // machine cycles after the write's end until TI is set
};

// MOV SBUF,#55 (two cycles) then NOPs, timer 1 in mode 2 reloading FF (an
// overflow a cycle) or timer 2 reloading FFFF (an overflow a state, six a
// cycle); the bit clock counts the write's own cycles in modes 1 and 3.
TEST_F(Chip8052Test, SerialTransmitTimesOfTheDataSheet) {
  const SerialCase cases[] = {
      {"mode 0: the tenth cycle after the write", 0x00, 0x00, 0x00, 10},
      {"mode 1, 32 timer 1 overflows a bit", 0x40, 0x00, 0x00, 318},
      {"mode 1 with SMOD, 16 a bit", 0x40, 0x80, 0x00, 158},
      {"mode 3, 11 bits", 0xC0, 0x80, 0x00, 174},
      {"mode 2, 64 clock units a bit", 0x80, 0x00, 0x00, 59},
      {"mode 2 with SMOD, 32", 0x80, 0x80, 0x00, 30},
      {"mode 1 on timer 2, 16 overflows a bit", 0x40, 0x00, 0x34, 25},
  };
  for (const SerialCase& c : cases) {
    ResetMachine();
    I(SFR_SCON) = c.scon;
    I(SFR_PCON) = c.pcon;
    I(SFR_T2CON) = c.t2con;
    I(0xCA) = I(0xCB) = 0xFF;  // RCAP2
    I(0xCC) = I(0xCD) = 0xFF;  // TL2, TH2
    I(SFR_TMOD) = 0x20;
    I(SFR_TH1) = I(SFR_TL1) = 0xFF;
    I(SFR_TCON) = 0x40;  // TR1
    PutRom(0, {0x75, 0x99, 0x55});
    m.PC = 0;
    DoStep();
    unsigned cycles = 0;
    while (!(I(SFR_SCON) & 0x02) && cycles < 1000) {
      m.PC = 3;  // a NOP (ROM is 0 there)
      DoStep();
      ++cycles;
    }
    EXPECT_EQ(cycles, c.cycles) << c.what;
  }
}

TEST_F(Chip8052Test, InterruptsInPollingOrderAndPriority) {
  struct Case {
    const char* what;
    uint8_t ie, ip, tcon, int_level;
    unsigned vector;  // 0: none taken
  } const cases[] = {
      {"IE0 before TF0 at one level", 0x83, 0x00, 0x22, 0, 0x0003},
      {"TF0 before IE1", 0x86 | 0x02, 0x00, 0x28, 0, 0x000B},
      {"a high-priority IE1 before a low IE0", 0x85, 0x04, 0x0A, 0, 0x0013},
      {"a high one into a low routine", 0x85, 0x04, 0x08, 1, 0x0013},
      {"no low one into a low routine", 0x85, 0x00, 0x08, 1, 0},
      {"no high one into a high routine", 0x85, 0x04, 0x08, 2, 0},
      {"an enable bit clear", 0x81, 0x00, 0x08, 0, 0},
      {"EA clear", 0x05, 0x00, 0x0A, 0, 0},
  };
  for (const Case& c : cases) {
    ResetMachine();
    SP() = 0x30;
    I(SFR_IE) = c.ie;
    I(SFR_IP) = c.ip;
    I(SFR_TCON) = uint8_t(c.tcon | 0x05);  // edge-triggered, pins high
    m.IntLevel = c.int_level;
    PutRom(0x200, {0x00});  // NOP
    m.PC = 0x200;
    DoStep();
    EXPECT_EQ(m.PC, c.vector ? c.vector : 0x201u) << c.what;
  }
}

// The hardware call that vectors an interrupt takes two machine cycles, and
// the timers count them: a NOP with IE0 waiting, timer 0 running in mode 1.
TEST_F(Chip8052Test, InterruptCallTakesTwoCyclesThatTheTimersCount) {
  SP() = 0x30;
  I(SFR_IE) = 0x81;    // EA, EX0
  I(SFR_TMOD) = 0x01;  // timer 0 in mode 1
  I(SFR_TCON) = 0x17;  // TR0, IT0, IE0, IT1
  PutRom(0x100, {0x00});  // NOP
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(m.PC, 0x0003u);
  EXPECT_EQ(m.CLOCK, 36.0);        // the NOP's cycle and the call's two
  EXPECT_EQ(I(SFR_TL0), 3);        // all three counted
  EXPECT_FALSE(I(SFR_TCON) & 0x02);  // IE0 cleared by the call
}

// A flag that the last machine cycle of an instruction raises is polled in
// the next instruction, which runs first; one raised earlier is taken at
// once. Timer 0 in mode 1 overflows after TH0:TL0 counts; INT0 is written by
// the instruction at 0100 (NOPs follow).
TEST_F(Chip8052Test, AFlagRaisedInTheLastCycleWaitsOneInstruction) {
  struct Case {
    const char* what;
    std::initializer_list<int> code;
    uint8_t ie, tcon, tl0;
    unsigned steps;  // instructions run when the call is made
  } const cases[] = {
      {"NOP, overflow in its one cycle", {0x00}, 0x82, 0x10, 0xFF, 2},
      {"INC DPTR, overflow in its first cycle", {0xA3}, 0x82, 0x10, 0xFF, 1},
      {"INC DPTR, overflow in its last cycle", {0xA3}, 0x82, 0x10, 0xFE, 2},
      {"MUL AB, overflow in its third cycle", {0xA4}, 0x82, 0x10, 0xFD, 1},
      {"MUL AB, overflow in its last cycle", {0xA4}, 0x82, 0x10, 0xFC, 2},
      {"INT0 low level, one-cycle CLR P3.2", {0xC2, 0xB2}, 0x81, 0x00, 0x00, 2},
      {"INT0 low level, two-cycle ANL P3,#FB", {0x53, 0xB0, 0xFB}, 0x81, 0x00, 0x00, 1},
      {"INT0 edge, one-cycle CLR P3.2", {0xC2, 0xB2}, 0x81, 0x01, 0x00, 1},
  };
  for (const Case& c : cases) {
    ResetMachine();
    SP() = 0x30;
    I(SFR_P3) = 0xFF;
    I(SFR_IE) = c.ie;
    I(SFR_TMOD) = 0x01;
    I(SFR_TH0) = 0xFF;
    I(SFR_TL0) = c.tl0;
    I(SFR_TCON) = c.tcon;
    PutRom(0x100, c.code);
    m.PC = 0x100;
    unsigned steps = 0;
    while (m.PC != 0x000B && m.PC != 0x0003 && steps < 5) {
      DoStep();
      ++steps;
    }
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

// A SETB of EA is a write to IE: the instruction after it runs before a
// waiting interrupt is taken, as after a byte write (s51 takes it at once).
TEST_F(Chip8052Test, BitWriteToIeHoldsAWaitingInterruptForOneInstruction) {
  SP() = 0x30;
  I(SFR_IE) = 0x01;    // EX0
  I(SFR_TCON) = 0x07;  // IT0, IE0, IT1
  PutRom(0x100, {0xD2, 0xAF, 0x00, 0x00});  // SETB EA; NOP; NOP
  m.PC = 0x100;
  DoStep();
  EXPECT_EQ(m.PC, 0x102u);
  DoStep();
  EXPECT_EQ(m.PC, 0x0003u);
  EXPECT_EQ(I(0x31), 0x03);  // returns to 0103
  EXPECT_EQ(I(0x32), 0x01);
}

// The same for every other kind of write to IE or IP, by its byte or by one
// of its bits: SDCC's critical sections are JBC EA ... MOV EA,C. s51 holds
// only after byte writes to IE, none to IP.
TEST_F(Chip8052Test, AWriteToIEOrIPHoldsTheInterruptForOneInstruction) {
  struct Case {
    const char* what;
    std::initializer_list<int> code;
    bool holds;
  } const cases[] = {
      {"MOV EA,C", {0x92, 0xAF}, true},
      {"CPL PT1", {0xB2, 0xBB}, true},
      {"CLR PX0", {0xC2, 0xB8}, true},
      {"MOV IE,#82", {0x75, 0xA8, 0x82}, true},
      {"ORL IE,#80", {0x43, 0xA8, 0x80}, true},
      {"MOV IP,#0", {0x75, 0xB8, 0x00}, true},
      {"ANL IP,A", {0x52, 0xB8}, true},
      {"MOV IP,A", {0xF5, 0xB8}, true},
      {"MOV IP,R0", {0x88, 0xB8}, true},
      {"XCH A,IP", {0xC5, 0xB8}, true},
      {"INC IP", {0x05, 0xB8}, true},
      {"POP IP", {0xD0, 0xB8}, true},
      {"MOV A,IE (a read)", {0xE5, 0xA8}, false},
      {"MOV P1,#0 (another register)", {0x75, 0x90, 0x00}, false},
      {"SETB P1.0 (another bit)", {0xD2, 0x90}, false},
  };
  for (const Case& c : cases) {
    ResetMachine();
    SP() = 0x30;
    I(0x30) = 0x00;      // what POP IP takes
    I(SFR_IE) = 0x82;    // EA, ET0
    I(SFR_TCON) = 0x20;  // TF0 waiting
    I(SFR_PSW) = 0x80;   // CY for MOV EA,C
    I(SFR_ACC) = 0x00;
    PutRom(0x200, c.code);
    const unsigned next = 0x200 + unsigned(c.code.size());
    PutRom(next, {0x00});  // NOP
    m.PC = 0x200;
    DoStep();
    EXPECT_EQ(m.PC, c.holds ? next : 0x000Bu) << c.what;
    if (!c.holds) continue;
    DoStep();
    EXPECT_EQ(m.PC, 0x000Bu) << c.what << ": taken after the next instruction";
  }
}

// The parity flag P is 1 when A holds an odd number of ones, after every
// kind of write to A (each case starts with P the other way), and PSW as an
// instruction reads it holds P of A as it stands. Each case runs by
// decoding, as a run's step and from the pre-decoded list.
TEST_F(Chip8052Test, ParityFollowsTheAccumulator) {
  struct Case {
    const char* what;
    std::vector<int> code;  // at 0100, `steps` instructions
    int steps;
    uint8_t a, b, cy;       // before
    uint8_t a_after;
    bool p;
  } const cases[] = {
      {"MOV A,#31", {0x74, 0x31}, 1, 0x00, 0, 0, 0x31, true},
      {"MOV A,R2", {0xEA}, 1, 0x00, 0, 0, 0x03, false},
      {"MOV A,30", {0xE5, 0x30}, 1, 0x00, 0, 0, 0x07, true},
      {"MOV A,@R0", {0xE6}, 1, 0x00, 0, 0, 0x01, true},
      {"MOVX A,@R0", {0xE2}, 1, 0x01, 0, 0, 0x0F, false},
      {"MOVX A,@DPTR", {0xE0}, 1, 0x00, 0, 0, 0x80, true},
      {"MOVC A,@A+DPTR", {0x93}, 1, 0x01, 0, 0, 0x15, true},
      {"MOVC A,@A+PC", {0x83}, 1, 0x02, 0, 0, 0x11, false},
      {"ADD A,#1", {0x24, 0x01}, 1, 0x01, 0, 0, 0x02, true},
      {"ADDC A,R2", {0x3A}, 1, 0x10, 0, 1, 0x14, false},
      {"SUBB A,#1", {0x94, 0x01}, 1, 0x08, 0, 0, 0x07, true},
      {"INC A", {0x04}, 1, 0x06, 0, 0, 0x07, true},
      {"DEC A", {0x14}, 1, 0x08, 0, 0, 0x07, true},
      {"ANL A,#0F", {0x54, 0x0F}, 1, 0x37, 0, 0, 0x07, true},
      {"ORL A,30", {0x45, 0x30}, 1, 0x10, 0, 0, 0x17, false},
      {"XRL A,#1", {0x64, 0x01}, 1, 0xFF, 0, 0, 0xFE, true},
      {"CLR A", {0xE4}, 1, 0x01, 0, 0, 0x00, false},
      {"CPL A", {0xF4}, 1, 0x01, 0, 0, 0xFE, true},
      {"RL A", {0x23}, 1, 0x81, 0, 0, 0x03, false},
      {"RLC A", {0x33}, 1, 0x80, 0, 0, 0x00, false},
      {"RR A", {0x03}, 1, 0x01, 0, 0, 0x80, true},
      {"RRC A", {0x13}, 1, 0x01, 0, 1, 0x80, true},
      {"SWAP A", {0xC4}, 1, 0x12, 0, 0, 0x21, false},
      {"XCH A,R2", {0xCA}, 1, 0x01, 0, 0, 0x03, false},
      {"XCH A,30", {0xC5, 0x30}, 1, 0x00, 0, 0, 0x07, true},
      {"XCHD A,@R1", {0xD7}, 1, 0x30, 0, 0, 0x33, false},
      {"DA A", {0xD4}, 1, 0x0A, 0, 0, 0x10, true},
      {"MUL AB", {0xA4}, 1, 0x03, 0x02, 0, 0x06, false},
      {"DIV AB", {0x84}, 1, 0x0E, 0x02, 0, 0x07, true},
      {"POP ACC", {0xD0, 0xE0}, 1, 0x00, 0, 0, 0x1F, true},
      {"MOV ACC,#1", {0x75, 0xE0, 0x01}, 1, 0x00, 0, 0, 0x01, true},
      {"MOV ACC,30", {0x85, 0x30, 0xE0}, 1, 0x00, 0, 0, 0x07, true},
      {"INC ACC", {0x05, 0xE0}, 1, 0x06, 0, 0, 0x07, true},
      {"DJNZ ACC,$+3", {0xD5, 0xE0, 0x00}, 1, 0x08, 0, 0, 0x07, true},
      {"ANL ACC,#0F", {0x53, 0xE0, 0x0F}, 1, 0x37, 0, 0, 0x07, true},
      {"XRL ACC,A", {0x62, 0xE0}, 1, 0x05, 0, 0, 0x00, false},
      {"SETB ACC.0", {0xD2, 0xE0}, 1, 0x02, 0, 0, 0x03, false},
      {"CLR ACC.7", {0xC2, 0xE7}, 1, 0x81, 0, 0, 0x01, true},
      {"CPL ACC.3", {0xB2, 0xE3}, 1, 0x00, 0, 0, 0x08, true},
      {"MOV ACC.1,C", {0x92, 0xE1}, 1, 0x00, 0, 1, 0x02, true},
      {"JBC ACC.0,$+3", {0x10, 0xE0, 0x00}, 1, 0x01, 0, 0, 0x00, false},
      // A write to PSW does not keep a P that A does not give.
      {"MOV PSW,#0 with A odd", {0x75, 0xD0, 0x00}, 1, 0x01, 0, 0, 0x01, true},
      {"MOV PSW,#1 with A even", {0x75, 0xD0, 0x01}, 1, 0x03, 0, 0, 0x03, false},
      // PSW read: P of A as it stands before the instruction.
      {"MOV A,#7, MOV A,PSW", {0x74, 0x07, 0xE5, 0xD0}, 2, 0x00, 0, 0, 0x01, true},
      {"MOV A,#3, MOV A,PSW", {0x74, 0x03, 0xE5, 0xD0}, 2, 0x00, 0, 0, 0x00, false},
      {"MOV PSW,#18, MOV A,#1, MOV A,PSW", {0x75, 0xD0, 0x18, 0x74, 0x01, 0xE5, 0xD0}, 3, 0x00, 0, 0, 0x19, true},
      {"MOV A,#1, PUSH PSW, POP ACC", {0x74, 0x01, 0xC0, 0xD0, 0xD0, 0xE0}, 3, 0x00, 0, 0, 0x01, true},
      {"MOV A,#0C0, PUSH PSW, POP ACC", {0x74, 0xC0, 0xC0, 0xD0, 0xD0, 0xE0}, 3, 0x00, 0, 0, 0x00, false},
      {"MOV A,#3, MOV C,P, RLC A", {0x74, 0x03, 0xA2, 0xD0, 0x33}, 3, 0x00, 0, 1, 0x06, false},
      {"MOV A,#7, MOV C,P, RLC A", {0x74, 0x07, 0xA2, 0xD0, 0x33}, 3, 0x00, 0, 0, 0x0F, false},
  };
  enum Path { kDecoded, kRunStep, kPredecoded };
  for (Path path : {kDecoded, kRunStep, kPredecoded}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (path == kDecoded ? ", decoded" : path == kRunStep ? ", run" : ", pre-decoded"));
      ResetMachine();
      SP() = 0x07;
      I(0x00) = 0x40;  // R0
      I(0x01) = 0x41;  // R1
      I(0x02) = 0x03;  // R2
      I(0x07) = 0x1F;  // the byte POP takes
      I(0x30) = 0x07;
      I(0x40) = 0x01;
      I(0x41) = 0x03;
      X(0xFF40) = 0x0F;  // MOVX @R0: P2 (FF) gives the high byte
      I(SFR_DPH) = 0x20;
      I(SFR_DPL) = 0x00;
      X(0x2000) = 0x80;
      PutRom(0x2001, {0x15});  // MOVC A,@A+DPTR with A 1
      PutRom(0x0103, {0x11});  // MOVC A,@A+PC at 0100 with A 2
      for (size_t i = 0; i < c.code.size(); ++i) MemWrite(AREA_ROM, unsigned(0x100 + i), uint8_t(c.code[i]));
      A() = c.a;
      I(SFR_B) = c.b;
      PSW() = uint8_t((c.cy ? PSW_CY : 0) | (c.p ? 0 : PSW_P));
      m.PC = 0x100;
      if (path == kPredecoded) {
        ASSERT_TRUE(CompileRange(0x100, unsigned(0x100 + c.code.size() - 1)));
      }
      for (int i = 0; i < c.steps; ++i) {
        if (path == kDecoded) {
          SingleStep();
        } else if (path == kRunStep) {
          StepUntil(1, kNoStops);
        } else {
          DoStep();
        }
      }
      EXPECT_EQ(m.PC, 0x100u + c.code.size());
      EXPECT_EQ(A(), c.a_after);
      EXPECT_EQ(PSW() & PSW_P, c.p ? PSW_P : 0);
    }
  }
}

TEST_F(Chip8052Test, SelectingTheChipSetsMemoryTimesAndSteps) {
  EXPECT_EQ(RomSize(), 0x10000u);
  MemWrite(AREA_XRAM, 0xFFFF, 0x5A);
  EXPECT_EQ(MemRead(AREA_XRAM, 0xFFFF), 0x5A);
  EXPECT_EQ(I(SFR_P1), 0xFF);  // ports read FF after a reset
  EXPECT_EQ(Run({0x80, 0x00}), 92);  // SJMP takes two cycles
  EXPECT_EQ(m.CLOCK, 24.0);
  SelectChip(kBoardChip);
  EXPECT_EQ(RomSize(), unsigned(AREA_SIZE));
  EXPECT_EQ(MemRead(AREA_XRAM, 0xFFFF), 0);
  EXPECT_EQ(I(SFR_P1), 0x00);
  EXPECT_EQ(Run({0x80, 0x00}), 92);
  EXPECT_EQ(m.CLOCK, 12.0);  // the table's time
}

}  // namespace
