// The data sheet's peripherals, for chips with datasheet_peripherals: the
// interrupt system of the chip's source table (two priority levels, polling
// order, IT0/IT1 edge or level), timers 0 and 1 in modes 0 to 3, timer 2
// (auto-reload, capture, baud-rate clock), the serial port in its four
// modes, and the port pins that are also INT0, INT1, T0, T1, T2 and T2EX.
#pragma once

#include <cstdint>

#include "core/chip.h"
#include "core/exec_fast.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "core/table.h"

// The parity flag P from the accumulator (chips with `parity`): worked out
// when PSW is read (core/schedule.h), not after every instruction.
[[gnu::always_inline]] inline void UpdateParity() {
  uint8_t* r = m.RAM[AREA_IRAM];
  r[SFR_PSW] = uint8_t((r[SFR_PSW] & ~PSW_P) | unsigned(__builtin_parity(r[SFR_ACC])));
}

// The serial line's receiver, on either chip: whether it takes a byte now
// (RI clear and the chip's receive condition), and taking one: RI is set and
// the byte waits in SbufData (with `mark` or'ed in: the caller's note until
// the program reads it); on the 8052 it is also the receive buffer that any
// read of SBUF gives.
inline bool SerialCanReceive() {
  const uint8_t scon = m.RAM[AREA_IRAM][SFR_SCON];
  return !(scon & 0x01) && (scon & CurrentChip->rx_scon_mask) == CurrentChip->rx_scon_value;
}
inline void SerialReceive(uint8_t c, int mark = 0) {
  uint8_t* r = m.RAM[AREA_IRAM];
  r[SFR_SCON] = uint8_t(r[SFR_SCON] | 0x01);
  m.SbufData = mark | c;
  if (CurrentChip->datasheet_peripherals) {
    m.dev.rx_byte = c;
    r[SFR_SBUF] = c;
  }
}

// Timers, serial port and pins for `cycles` machine cycles (with `send`,
// the instruction wrote SBUF: the byte starts on its way).
void PeripheralsTick(unsigned cycles, bool send);
// The interrupt check that ends every instruction; true when it vectored.
bool PeripheralsCheck();

// The same in two parts: pins, and the timers and a serial port clocked by
// them for the first cycle; then the other cycles.
void PeripheralsTickFirst();
void PeripheralsTickAfter(unsigned cycles);

// Machine cycles the timers and the serial port can run from now, as
// instructions, with nothing but their counters changing: no flag raised,
// no byte finished, no pin or level to take (0 when the next instruction
// may already do one of these, or the board's output pass watches a
// counter or looks after every instruction). Deferred cycles fewer than
// these can be run at once (PeripheralsCatchUp) to the same registers.
unsigned PeripheralsQuietCycles();
void PeripheralsCatchUp(unsigned cycles);
// The P1 pins that timer 2 takes by T2CON: T2 as its counter input (C/T2),
// T2EX with EXEN2. The others nothing takes: a write to P1 is one the
// peripherals see (kWrotePins) only while one of these is in use
// (MarkP1Pins), and the pins it does not report are taken when the
// peripherals next look (TakeUnreportedPins).
constexpr unsigned P1PinsUsed(unsigned t2con) { return ((t2con >> 1) & 1u) | ((t2con >> 2) & 2u); }
// P1's mark by T2CON as it stands: after anything that may have written
// T2CON (an instruction that wrote a control byte, out-of-line code) and
// before a run's first instruction.
[[gnu::always_inline]] inline void MarkP1Pins() {
  ExecSyncMarks[SFR_P1] = P1PinsUsed(m.RAM[AREA_IRAM][SFR_T2CON]) ? uint8_t(kWrotePins) : uint8_t(0);
}
// While P1's writes are not reported, the pins as they stand are taken (as
// a reported write of pins nothing uses is): before anything may make them
// used, and before the peripherals look at them.
[[gnu::always_inline]] inline void TakeUnreportedPins() {
  if (!ExecSyncMarks[SFR_P1]) m.dev.p1 = m.RAM[AREA_IRAM][SFR_P1];
}
// True when a tick would change nothing: no timer runs, no byte is on its
// way, the pins that are used are as last seen and no INT input is held low
// in level mode.
[[gnu::always_inline]] inline bool PeripheralsIdle() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  const uint8_t p3 = r[SFR_P3], tcon = r[SFR_TCON], t2con = r[SFR_T2CON];
  const bool int0_low = !(p3 & 0x04) && !(tcon & 0x01), int1_low = !(p3 & 0x08) && !(tcon & 0x04);
  return !(tcon & 0x50) && !(t2con & 0x04) && !m.dev.tx_bits && p3 == m.dev.p3 &&
         !((r[SFR_P1] ^ m.dev.p1) & P1PinsUsed(t2con)) && !int0_low && !int1_low;
}

// True when the interrupt check after an instruction would poll: a hold
// to end, or EA with a request flag up.
[[gnu::always_inline]] inline bool PeripheralsCheckDue() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  return m.dev.hold || ((r[SFR_IE] & 0x80) && ((r[SFR_TCON] & 0xAA) || (r[SFR_SCON] & 0x03) ||
                                               (r[SFR_T2CON] & 0xC0)));
}
// True when the interrupt check after an instruction would find nothing
// again while the deferral lasts: the last one polled none or was not due,
// and no hold waits.
[[gnu::always_inline]] inline bool PeripheralsCheckFindsNothing() { return m.dev.polled_none && !m.dev.hold; }
// The cycles a run kept for later (DeferredCycles(), core/schedule.h), run
// (idle peripherals would do nothing with them).
[[gnu::always_inline]] inline void PeripheralsCatchUpDeferred() {
  if (const unsigned n = DeferredCycles()) {
    const bool idle = (m.dev.idle_deferral && m.DeferLeft) || PeripheralsIdle();
    m.DeferSpan = m.DeferLeft;
    if (!idle) PeripheralsCatchUp(n);
  }
}

// JB, JNB and JBC read their bit after the first of their two cycles, when
// the timers (and the serial port's baud clock) have moved on by one, as s51
// has it: that cycle runs before they read it (the rows call
// PeripheralsBeforeBit, see ExecuteRow). Not while the timers are deferred
// past the row's `cycles`: the bit (a flag or a pin: no counter is
// bit-addressable) is then the same either way. JBC also clears its bit
// when set: where the peripherals see that write (it may stop a timer), its
// first cycle runs first whatever the deferral.
// Whether JBC on bit `bitno` of area 0 byte `byte` writes a byte whose
// write the peripherals see (one that decides what they do, IE and IP, the
// pins; P1 whatever its mark, which follows T2CON, says): the bit is set in
// such a byte. Such bytes read as they stand; the rest (PSW with its P
// worked out when read, internal RAM) JBC may write without the
// peripherals knowing.
[[gnu::always_inline]] inline bool JbcWritesPeripherals(unsigned byte, unsigned bitno) {
  return ((ExecSyncMarks[byte & 0xFF] & (unsigned(kSyncOnWrite) | kWroteHold | kWroteSend | kWrotePins)) ||
          (byte & 0xFF) == SFR_P1) &&
         ((m.RAM[AREA_IRAM][byte & 0xFF] >> (bitno & 7)) & 1);
}
// Before the bit read of JB, JNB or JBC (`jbc`), with the operands decoded
// (m.ShortAddress1, m.Bite); `left` is m.DeferLeft. True when the cycle ran
// (m.DeferLeft 0 then has PeripheralsAfter run the others).
[[gnu::always_inline]] inline bool PeripheralsBeforeBit(bool jbc, unsigned cycles, unsigned left) {
  if ((cycles >= left || (jbc && JbcWritesPeripherals(m.ShortAddress1, unsigned(m.Bite)))) &&
      !PeripheralsIdle()) [[unlikely]] {
    m.dev.ticked_early = true;
    PeripheralsCatchUpDeferred();
    StartDeferral(0);
    PeripheralsTickFirst();
    return true;
  }
  return false;
}

// After a write to P1 or P3: a pin that the timers or the interrupts take
// (INT0 and INT1 always, T0 and T1 in counter mode, T2 in counter mode, T2EX
// with EXEN2) that changed has the instruction's cycles run at once, which
// takes the pins; other pins are taken as they are, as that would take them.
[[gnu::always_inline]] inline void PeripheralsPinsWritten() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  const uint8_t tmod = r[SFR_TMOD], t2con = r[SFR_T2CON];
  const unsigned used3 = 0x0Cu | ((tmod & 0x04) ? 0x10u : 0u) | ((tmod & 0x40) ? 0x20u : 0u);
  const unsigned used1 = P1PinsUsed(t2con);
  if (((r[SFR_P3] ^ m.dev.p3) & used3) || ((r[SFR_P1] ^ m.dev.p1) & used1)) {
    EndDeferral();
  } else {
    m.dev.p3 = r[SFR_P3];
    m.dev.p1 = r[SFR_P1];
  }
}

// What PeripheralsAfter did beyond its instruction's bytes.
enum : unsigned {
  kPeripheralsRan = 1,    // the timers, the serial port or an interrupt's call changed bytes
  kOutputPassRan = 2,     // the board's output pass ran (it may rewire its watch)
};

// The instruction's cycles for the timers, serial port and pins when they
// are not deferred: the rest of them where PeripheralsBefore moved them on,
// all of them (after those deferred) when something runs or the pins
// changed; then how many the next instructions may defer. True when they
// ran.
bool PeripheralsRun(unsigned cycles, bool send);

// What follows every instruction on such a chip, `wrote` as the instruction
// left it (kWroteHold, kWroteSend, and with kWroteOutput the board's output
// pass when a watched byte changed); then timers, serial port and pins (the
// cycles kept for later while they only count, see core/schedule.h) and
// interrupts. `pc` and `clock` are the step's own, written to the machine
// for the code out of line and read back. Returns what ran (kPeripheralsRan,
// kOutputPassRan). C: the chip in force, one with datasheet_peripherals.
template <const Chip& C>
[[gnu::always_inline]] inline unsigned PeripheralsAfter(unsigned wrote, unsigned cycles, unsigned& pc,
                                                        double& clock) {
  uint8_t* r = m.RAM[AREA_IRAM];
  // The instruction's write to P1 if it was not reported; then P1's mark
  // for a T2CON it wrote.
  TakeUnreportedPins();
  if (wrote & kWroteControl) MarkP1Pins();
  // A write to SBUF, like one that changes what the timers do, has ended
  // the deferral (SyncForAccess), and so has a row that ran its first cycle
  // first.
  const bool send = wrote & kWroteSend;
  if (wrote & (kWroteHold | kWroteSend | kWrotePins)) [[unlikely]] {
    if (wrote & kWroteHold) m.dev.hold = true;
    if (send) {
      m.dev.tx_byte = r[SFR_SBUF];
      r[SFR_SBUF] = m.dev.rx_byte;
    }
    if (wrote & kWrotePins) PeripheralsPinsWritten();
  }
  unsigned ran = 0;
  if ((wrote & kWroteOutput) && DrawOutputHook) {
    if constexpr (C.parity) UpdateParity();
    if (WatchedByteChanged()) {
      m.PC = pc;
      m.CLOCK = clock;
      PeripheralsCatchUpDeferred();
      DrawOutputHook(0);
      pc = m.PC;
      clock = m.CLOCK;
      MarkP1Pins();
      ran = kOutputPassRan;
      // What the pass changed is looked at again; while the peripherals
      // stay idle the deferral goes on (their cycles change nothing).
      m.dev.polled_none = false;
      if (!PeripheralsIdle()) StartDeferral(0);
    }
  }
  bool ticked = false;
  if (cycles < m.DeferLeft) {
    m.DeferLeft -= cycles;
    if (PeripheralsCheckFindsNothing()) return ran;
  } else {
    m.PC = pc;  // for the serial port's hook
    m.CLOCK = clock;
    ticked = PeripheralsRun(cycles, send);
    if (ticked) ran |= kPeripheralsRan;
  }
  if (PeripheralsCheckDue()) {
    m.PC = pc;
    m.CLOCK = clock;
    if (PeripheralsCheck()) ran |= kPeripheralsRan;
    pc = m.PC;
    clock = m.CLOCK;
  } else {
    // What the tick's last cycle raised is late for this instruction's
    // check only (the check clears them itself). A check that is not due
    // finds nothing either, until what could make it due: a flag raised by
    // a tick or a write (which ends the deferral), a hold, or out-of-line
    // code (which looks again).
    if (ticked) m.dev.late_tcon = m.dev.late_scon = m.dev.late_t2con = 0;
    m.dev.polled_none = true;
  }
  return ran;
}
