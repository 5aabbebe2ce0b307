/*
 * Exercises the interrupt check and the timer update on the global machine m: a test sets SFR
 * bytes, makes a call, then reads PC, the stack, IntLevel and the request flags. Calling
 * CheckInterrupt or CheckTimerCounter directly isolates one rule, while Run and DoStep show the
 * order of instruction, output pass and interrupt check within a step. The timer tests also put a
 * fake key queue behind two hooks, because waiting keys act as the gate levels and the counter
 * events. That queue outlives a single test, so the fixture's SetUp must empty it.
 */
#include <gtest/gtest.h>

#include <deque>

#include "core/interrupt.h"
#include "core_util.h"

namespace {

class Interrupts : public CoreTest {};

// With EA clear the level drops from 3 to 0 at once, but the IE0 request stays pending in TCON and
// nothing is pushed.
TEST_F(Interrupts, EaClearTakesNothingAndResetsLevel) {
  I(SFR_TCON) = 0x02;
  m.IntLevel = 3;
  CheckInterrupt();
  EXPECT_EQ(I(SFR_TCON), 0x02);
  EXPECT_EQ(m.IntLevel, 0);
  EXPECT_EQ(SP(), 7);
}

TEST_F(Interrupts, LowPriorityExternal0) {
  // Only EA is set here. EX0 stays clear and the request is still taken.
  I(SFR_IE) = 0x80;
  I(SFR_TCON) = 0x02;
  m.PC = 0x0123;
  CheckInterrupt();
  // The return address goes on the stack low byte first: 0x0123 leaves 0x23 at 0x08 and 0x01 at
  // 0x09, moving SP from 7 to 9.
  EXPECT_EQ(I(0x08), 0x23);
  EXPECT_EQ(I(0x09), 0x01);
  EXPECT_EQ(SP(), 0x09);
  EXPECT_EQ(m.PC, 0x0003u);
  EXPECT_EQ(I(SFR_TCON), 0x00);
  EXPECT_EQ(m.IntLevel, 1);
}

// IntLevel works as a mask: 1 for a low-priority routine in progress, 2 for a high one. A high
// request over level 1 therefore gives 3, and a low request needs level 0. When both externals
// wait, one call takes just one and clears only that flag: TCON 0x0A with IP 0 becomes 0x02.
TEST_F(Interrupts, PriorityTable) {
  struct Case {
    const char* what;
    int tcon, ip, level;
    int pc_after, level_after, tcon_after;
  } cases[] = {
      {"low IE1 waits under level 1", 0x08, 0x00, 1, 0x0500, 1, 0x08},
      {"high IE1 over level 1", 0x08, 0x04, 1, 0x0013, 3, 0x00},
      {"nothing under level 2", 0x0A, 0x05, 2, 0x0500, 2, 0x0A},
      {"IE1 before IE0", 0x0A, 0x00, 0, 0x0013, 1, 0x02},
      {"high IE0 before low IE1", 0x0A, 0x01, 0, 0x0003, 2, 0x08},
      {"high IE1 before high IE0", 0x0A, 0x05, 0, 0x0013, 2, 0x02},
      {"IT bits make no difference", 0x07, 0x00, 0, 0x0003, 1, 0x05},
      {"TF flags never interrupt", 0xA0, 0x00, 0, 0x0500, 0, 0xA0},
  };
  for (const auto& c : cases) {
    ResetMachine();
    SP() = 7;
    I(SFR_IE) = 0x80;  // EX0/EX1 clear: not examined
    I(SFR_TCON) = uint8_t(c.tcon);
    I(SFR_IP) = uint8_t(c.ip);
    m.IntLevel = c.level;
    m.PC = 0x0500;
    CheckInterrupt();
    EXPECT_EQ(m.PC, unsigned(c.pc_after)) << c.what;
    EXPECT_EQ(m.IntLevel, c.level_after) << c.what;
    EXPECT_EQ(I(SFR_TCON), c.tcon_after) << c.what;
  }
}

TEST_F(Interrupts, Serial) {
  I(SFR_IE) = 0x80;
  I(SFR_SCON) = 0x01;
  m.PC = 0x0500;
  CheckInterrupt();
  EXPECT_EQ(m.PC, 0x0500u) << "ES clear";
  // Adds ES (0x10) to EA. Unlike the externals, the serial source does need its own enable bit.
  I(SFR_IE) = 0x90;
  CheckInterrupt();
  EXPECT_EQ(m.PC, 0x0023u);
  EXPECT_EQ(I(SFR_SCON), 0x01) << "RI stays set";
  EXPECT_EQ(m.IntLevel, 1);
  // RI is still set, so only level 1 holds back a second entry. SP at 0x09 confirms a single push.
  CheckInterrupt();
  EXPECT_EQ(m.PC, 0x0023u) << "no second entry at the same level";
  EXPECT_EQ(SP(), 0x09);
}

TEST_F(Interrupts, ExternalLowAndSerialHighInOneCall) {
  I(SFR_IE) = 0x90;
  I(SFR_IP) = 0x10;
  I(SFR_TCON) = 0x02;
  I(SFR_SCON) = 0x02;
  m.PC = 0x0456;
  // IE0 is low and is taken first, pushing 0x0456 and setting level 1. The serial request is high
  // (IP bit 0x10), so it nests in the same call, pushing 0x0003 and raising the level to 1 + 2 =
  // 3. Two pushes of two bytes move SP from 7 to 0x0B.
  CheckInterrupt();
  EXPECT_EQ(m.PC, 0x0023u);
  EXPECT_EQ(m.IntLevel, 3);
  EXPECT_EQ(SP(), 0x0B);
  // The serial routine returns to the start of the external one.
  EXPECT_EQ(I(0x0A), 0x03);
  EXPECT_EQ(I(0x0B), 0x00);
  EXPECT_EQ(I(0x08), 0x56);
  EXPECT_EQ(I(0x09), 0x04);
}

// A transmission completed by the output pass raises TI in time for the
// interrupt check that follows the same instruction.
TEST_F(Interrupts, TransmitCompletedByTheOutputPassInterruptsAtOnce) {
  DrawOutputHook = [](int) {
    uint8_t* r = m.RAM[AREA_IRAM];
    // Acts as the transmitter: it needs a nonzero SBUF and the top three SCON bits equal to 010.
    // Clearing SBUF afterwards keeps a later pass from raising TI again for the same byte.
    if (r[SFR_SBUF] && (r[SFR_SCON] & 0xE0) == 0x40) {
      r[SFR_SCON] |= 0x02;
      r[SFR_SBUF] = 0;
    }
  };
  I(SFR_IE) = 0x90;
  I(SFR_SCON) = 0x40;
  A() = 'A';
  Run({0xF5, 0x99});  // MOV SBUF,A
  EXPECT_EQ(m.PC, 0x0023u);
  // The return address is 0x0102, just past the two-byte MOV, so the interrupt came within that
  // same step.
  EXPECT_EQ(I(0x08), 0x02);
  EXPECT_EQ(I(0x09), 0x01);
  EXPECT_EQ(I(SFR_SCON), 0x42);
}

TEST_F(Interrupts, BothExternalsInSequenceThroughRETI) {
  // Vectors: RETI at 0x0003 and at 0x0013; main program loops at 0x0100.
  PutRom(0x0003, {0x32});
  PutRom(0x0013, {0x32});
  // The jump targets itself, so both interrupts push 0x0100 and the last RETI must land there
  // again.
  PutRom(0x0100, {0x80, 0xFE});
  I(SFR_IE) = 0x80;
  I(SFR_TCON) = 0x0A;
  m.PC = 0x0100;
  DoStep();  // SJMP, then IE1 is taken
  EXPECT_EQ(m.PC, 0x0013u);
  EXPECT_EQ(I(SFR_TCON), 0x02);
  DoStep();  // RETI, then IE0 is taken at once
  EXPECT_EQ(m.PC, 0x0003u);
  EXPECT_EQ(I(SFR_TCON), 0x00);
  EXPECT_EQ(m.IntLevel, 1);
  DoStep();  // RETI back to the loop
  EXPECT_EQ(m.PC, 0x0100u);
  EXPECT_EQ(m.IntLevel, 0);
  EXPECT_EQ(SP(), 7);
}

// ---- timers

class Timers : public CoreTest {
 protected:
  // Function statics let the captureless hook lambdas reach the queue and the count.
  static std::deque<int>& Queue() { static std::deque<int> q; return q; }
  static unsigned& Taken() { static unsigned t; return t; }
  void SetUp() override {
    CoreTest::SetUp();
    Queue().clear();
    Taken() = 0;
    // The hook only looks at the front key and gives -1 when none waits. Removing a key is left to
    // TakeKey.
    WaitingKeyHook = [] { return Queue().empty() ? -1 : Queue().front(); };
    KeysTakenHook = [] { return Taken(); };
  }
  // Removes the key and raises the count together, so an equal character behind it can be told
  // from the old one. The queue must not be empty.
  static void TakeKey() {
    Queue().pop_front();
    ++Taken();
  }
};

// Mode 2 from 0xFE with 3 counts goes 0xFF, reload to 0x80, 0x81. Mode 0 uses TL as a five-bit
// prescaler: 0x1E + 3 = 0x21 leaves 1 in TL and carries into TH, which wraps from 0xFF to 0 and
// sets TF.
TEST_F(Timers, ModeArithmetic) {
  struct Case {
    const char* what;
    int tmod, th, tl, n;
    int th_after, tl_after;
    bool tf;
  } cases[] = {
      {"mode 1 overflow", 0x01, 0xFF, 0xF0, 0x20, 0x00, 0x10, true},
      {"mode 1 carry into TH", 0x01, 0x12, 0xFF, 1, 0x13, 0x00, false},
      {"mode 2 reload", 0x02, 0x80, 0xFE, 3, 0x80, 0x81, true},
      {"mode 2 no overflow", 0x02, 0x80, 0x10, 3, 0x80, 0x13, false},
      {"mode 0 low five bits into TH", 0x00, 0x00, 0x1F, 1, 0x01, 0x00, false},
      {"mode 0 overflow of 13 bits", 0x00, 0xFF, 0x1E, 3, 0x00, 0x01, true},
      {"mode 0 keeps TL's upper bits", 0x00, 0x10, 0xE2, 2, 0x10, 0xE4, false},
      {"mode 3 changes nothing", 0x03, 0x12, 0x34, 5, 0x12, 0x34, false},
  };
  for (const auto& c : cases) {
    for (int timer = 0; timer < 2; ++timer) {
      ResetMachine();
      // Timer 1 has its mode in the upper half of TMOD, so shifting by 4 lets one table serve both
      // timers.
      I(SFR_TMOD) = uint8_t(timer ? c.tmod << 4 : c.tmod);
      unsigned th = timer ? SFR_TH1 : SFR_TH0, tl = timer ? SFR_TL1 : SFR_TL0;
      uint8_t tr = timer ? 0x40 : 0x10, tf = timer ? 0x80 : 0x20;
      I(th) = uint8_t(c.th);
      I(tl) = uint8_t(c.tl);
      I(SFR_TCON) = tr;
      CheckTimerCounter(c.n);
      EXPECT_EQ(I(th), c.th_after) << c.what << " timer " << timer;
      EXPECT_EQ(I(tl), c.tl_after) << c.what << " timer " << timer;
      EXPECT_EQ(bool(I(SFR_TCON) & tf), c.tf) << c.what << " timer " << timer;
      EXPECT_EQ(timer ? m.Counter1 : m.Counter0, 1);
    }
  }
  // Mode 3 keeps the pending count.
  EXPECT_EQ(m.Cycle1, 5u);
}

TEST_F(Timers, RunStateAndGate) {
  I(SFR_TMOD) = 0x01;  // timer 0 mode 1, no gate
  CheckTimerCounter(4);
  EXPECT_EQ(m.Counter0, 0);
  EXPECT_EQ(I(SFR_TL0), 0);
  I(SFR_TCON) = 0x10;
  CheckTimerCounter(4);
  EXPECT_EQ(m.Counter0, 1);
  EXPECT_EQ(I(SFR_TL0), 4);
  I(SFR_TCON) = 0x00;
  CheckTimerCounter(4);
  EXPECT_EQ(m.Counter0, 0);
  EXPECT_EQ(I(SFR_TL0), 4);

  // Gate set: runs only after key "1" (INT0 high), stops on "2".
  I(SFR_TMOD) = 0x09;
  I(SFR_TCON) = 0x10;
  CheckTimerCounter(1);
  EXPECT_EQ(m.Counter0, 0);
  Queue().push_back('1');
  CheckTimerCounter(1);
  EXPECT_EQ(m.Counter0, 1);
  EXPECT_EQ(I(SFR_TL0), 5);
  EXPECT_EQ(Queue().size(), 1u) << "the key stays in the queue";
  TakeKey();
  // The queue is empty now, yet TL0 goes from 5 to 6: the gate remembers the last level key until
  // another one changes it.
  CheckTimerCounter(1);
  EXPECT_EQ(I(SFR_TL0), 6);
  Queue().push_back('2');
  CheckTimerCounter(1);
  EXPECT_EQ(m.Counter0, 0);
  EXPECT_EQ(I(SFR_TL0), 6);

  // Timer 1 uses "3" and "4".
  Queue().clear();
  I(SFR_TMOD) = 0x90;
  I(SFR_TCON) = 0x40;
  Queue().push_back('1');
  CheckTimerCounter(1);
  EXPECT_EQ(m.Counter1, 0);
  // Replaces the key in place, leaving Taken alone. The gate still follows the new character.
  Queue().front() = '3';
  CheckTimerCounter(1);
  EXPECT_EQ(m.Counter1, 1);
  Queue().front() = '4';
  CheckTimerCounter(1);
  EXPECT_EQ(m.Counter1, 0);
}

TEST_F(Timers, CounterModeCountsEachWaitingKeyOnce) {
  I(SFR_TMOD) = 0x45;  // timer 0 counter mode 1, timer 1 counter mode 0
  I(SFR_TCON) = 0x50;
  CheckTimerCounter(4);  // ticks do not count in counter mode
  EXPECT_EQ(m.TC0, 1);
  EXPECT_EQ(m.TC1, 1);
  EXPECT_EQ(I(SFR_TL0), 0);
  Queue().push_back('5');
  // Ten looks at one waiting key count once, because neither the character nor the taken count
  // changes.
  for (int k = 0; k < 10; ++k) CheckTimerCounter(4);
  EXPECT_EQ(I(SFR_TL0), 1);
  EXPECT_EQ(Queue().size(), 1u);
  TakeKey();
  Queue().push_back('5');  // the next key of the same character counts again
  CheckTimerCounter(4);
  EXPECT_EQ(I(SFR_TL0), 2);
  TakeKey();
  Queue().push_back('6');
  CheckTimerCounter(4);
  CheckTimerCounter(4);
  EXPECT_EQ(I(SFR_TL1), 1);
  EXPECT_EQ(I(SFR_TL0), 2);
  TakeKey();
  Queue().push_back('7');
  CheckTimerCounter(4);
  EXPECT_EQ(I(SFR_TL0), 2);
  EXPECT_EQ(I(SFR_TL1), 1);
}

TEST_F(Timers, EventKeysWithoutATakenCount) {
  KeysTakenHook = nullptr;
  I(SFR_TMOD) = 0x05;
  I(SFR_TCON) = 0x10;
  Queue().push_back('5');
  CheckTimerCounter(1);
  CheckTimerCounter(1);
  EXPECT_EQ(I(SFR_TL0), 1);
  Queue().clear();
  // With no taken count, a look at the empty queue is what separates the two equal keys.
  CheckTimerCounter(1);
  Queue().push_back('5');
  CheckTimerCounter(1);
  EXPECT_EQ(I(SFR_TL0), 2);
}

TEST_F(Timers, StepperAdvancesTimersByInstructionTime) {
  I(SFR_TMOD) = 0x01;
  I(SFR_TCON) = 0x10;
  PutRom(0x100, {0x00, 0xA4, 0x02, 0x01, 0x00, 0xA5});  // NOP, MUL AB, LJMP 0100, A5
  m.PC = 0x100;
  DoStep();
  // TL0 follows machine cycles: NOP adds 1, MUL 4 and LJMP 2, giving 1, 5 and 7. The undefined
  // 0xA5 adds nothing.
  EXPECT_EQ(I(SFR_TL0), 1);
  DoStep();
  EXPECT_EQ(I(SFR_TL0), 5);
  DoStep();
  EXPECT_EQ(I(SFR_TL0), 7);
  m.PC = 0x105;
  EXPECT_EQ(DoStep(), -1);
  EXPECT_EQ(I(SFR_TL0), 7);
  // The pre-decoded path advances them too.
  ASSERT_TRUE(CompileRange(0x100, 0x105));
  m.PC = 0x100;
  DoStep();
  DoStep();
  EXPECT_EQ(I(SFR_TL0), 12);
  // No timer interrupt even with everything enabled.
  I(SFR_TH0) = 0xFF; I(SFR_TL0) = 0xFF;
  I(SFR_IE) = 0xFF;
  m.PC = 0x100;
  // The NOP's one cycle overflows 0xFFFF and sets TF0, but PC simply moves on to 0x101.
  DoStep();
  EXPECT_TRUE(I(SFR_TCON) & 0x20);
  EXPECT_EQ(m.PC, 0x101u);
}

}  // namespace
