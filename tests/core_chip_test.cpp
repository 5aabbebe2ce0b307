// The data sheet's chip where s51 cannot be the reference (it sends a bit
// every 16 timer 1 overflows whatever SMOD says and shifts mode 2 faster),
// and the choice of the chip itself.
#include <gtest/gtest.h>

#include "core/chip.h"
#include "core_util.h"

namespace {

class Chip8052Test : public CoreTest {
 protected:
  void SetUp() override {
    SelectChip(kChip8052);
    CoreTest::SetUp();
  }
  void TearDown() override {
    CoreTest::TearDown();
    SelectChip(kBoardChip);
  }
};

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
