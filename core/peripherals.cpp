// The data sheet's interrupt system, timers, serial port and pin inputs.
#include "core/peripherals.h"

#include <cstring>
#include <initializer_list>

#include "core/chip.h"
#include "core/hooks.h"
#include "core/machine.h"

namespace {

enum : unsigned { SFR_RCAP2L = 0xCA, SFR_RCAP2H = 0xCB, SFR_TL2 = 0xCC, SFR_TH2 = 0xCD };
enum : uint8_t { TCON_IT0 = 0x01, TCON_IE0 = 0x02, TCON_IT1 = 0x04, TCON_IE1 = 0x08,
                 TCON_TR0 = 0x10, TCON_TF0 = 0x20, TCON_TR1 = 0x40, TCON_TF1 = 0x80 };
enum : uint8_t { T2_CPRL2 = 0x01, T2_CT2 = 0x02, T2_TR2 = 0x04, T2_EXEN2 = 0x08, T2_TCLK = 0x10,
                 T2_RCLK = 0x20, T2_EXF2 = 0x40, T2_TF2 = 0x80 };
enum : uint8_t { P3_INT0 = 0x04, P3_INT1 = 0x08, P3_T0 = 0x10, P3_T1 = 0x20 };
enum : uint8_t { P1_T2 = 0x01, P1_T2EX = 0x02 };
enum : uint8_t { SCON_RI = 0x01, SCON_TI = 0x02 };
enum : uint8_t { IE_EA = 0x80 };

inline uint8_t* R() { return m.RAM[AREA_IRAM]; }

// Counting n inputs into a timer; each returns the number of overflows.
// Mode 0: TH and a five-bit prescaler in TL; TL's upper three bits stay as
// written until the prescaler first rolls over, which leaves TL 0 (as s51
// counts; the data sheet leaves them undefined).
unsigned Count13(uint8_t& tl, uint8_t& th, unsigned n) {
  unsigned low = (tl & 0x1F) + n;
  if (low <= 0x1F) {
    tl = uint8_t((tl & 0xE0) | low);
    return 0;
  }
  unsigned v = unsigned(th) + (low >> 5);
  tl = uint8_t(low & 0x1F);
  th = uint8_t(v);
  return v >> 8;
}
unsigned Count16(uint8_t& tl, uint8_t& th, unsigned n) {
  unsigned v = (unsigned(th) << 8 | tl) + n;
  th = uint8_t(v >> 8);
  tl = uint8_t(v);
  return v >> 16;
}
unsigned Count8(uint8_t& t, unsigned n) {
  unsigned v = t + n;
  t = uint8_t(v);
  return v >> 8;
}
// `v` counted on from a register of `top` + 1 values that is reloaded
// from `reload` at each overflow: the overflows, and `v` left as the count.
unsigned CountReload(unsigned& v, unsigned top, unsigned reload) {
  if (v <= top) return 0;
  const unsigned past = v - (top + 1), period = top + 1 - reload;
  v = reload + past % period;
  return 1 + past / period;
}
// 8 bits reloaded from `reload` at each overflow.
unsigned Count8Reload(uint8_t& tl, uint8_t reload, unsigned n) {
  unsigned v = tl + n;
  const unsigned ov = CountReload(v, 0xFF, reload);
  tl = uint8_t(v);
  return ov;
}
// 16 bits reloaded from RCAP2 at each overflow.
unsigned Count16Reload(uint8_t& tl, uint8_t& th, unsigned reload, unsigned n) {
  unsigned v = (unsigned(th) << 8 | tl) + n;
  const unsigned ov = CountReload(v, 0xFFFF, reload);
  th = uint8_t(v >> 8);
  tl = uint8_t(v);
  return ov;
}

// Timers 0 and 1 for n machine cycles; `falls` has the P3 pins that fell.
// Returns timer 1's overflows (the serial port's baud clock).
unsigned TickTimers01(unsigned n, uint8_t p3, uint8_t falls) {
  uint8_t* r = R();
  uint8_t& tcon = r[SFR_TCON];
  const uint8_t tmod = r[SFR_TMOD];
  const unsigned m0 = tmod & 3, m1 = (tmod >> 4) & 3;
  // Timer 0 (in mode 3 its TL0 half).
  if ((tcon & TCON_TR0) && (!(tmod & 0x08) || (p3 & P3_INT0))) {
    unsigned in = (tmod & 0x04) ? ((falls & P3_T0) ? 1u : 0u) : n;
    if (in) {
      unsigned ov = 0;
      switch (m0) {
        case 0: ov = Count13(r[SFR_TL0], r[SFR_TH0], in); break;
        case 1: ov = Count16(r[SFR_TL0], r[SFR_TH0], in); break;
        case 2: ov = Count8Reload(r[SFR_TL0], r[SFR_TH0], in); break;
        default: ov = Count8(r[SFR_TL0], in); break;
      }
      if (ov) tcon = uint8_t(tcon | TCON_TF0);
    }
  }
  // Timer 0 in mode 3: TH0 counts machine cycles under TR1 and owns TF1.
  if (m0 == 3 && (tcon & TCON_TR1) && Count8(r[SFR_TH0], n)) tcon = uint8_t(tcon | TCON_TF1);
  // Timer 1; mode 3 holds it.
  unsigned ov1 = 0;
  if (m1 != 3 && (tcon & TCON_TR1) && (!(tmod & 0x80) || (p3 & P3_INT1))) {
    unsigned in = (tmod & 0x40) ? ((falls & P3_T1) ? 1u : 0u) : n;
    if (in) {
      switch (m1) {
        case 0: ov1 = Count13(r[SFR_TL1], r[SFR_TH1], in); break;
        case 1: ov1 = Count16(r[SFR_TL1], r[SFR_TH1], in); break;
        default: ov1 = Count8Reload(r[SFR_TL1], r[SFR_TH1], in); break;
      }
      if (ov1 && m0 != 3) tcon = uint8_t(tcon | TCON_TF1);
    }
  }
  return ov1;
}

// Timer 2 for n machine cycles; `falls` has the P1 pins that fell. Returns
// its overflows while it is the baud clock.
unsigned TickTimer2(unsigned n, uint8_t falls) {
  uint8_t* r = R();
  uint8_t& t2con = r[SFR_T2CON];
  const bool baud = t2con & (T2_RCLK | T2_TCLK);
  const unsigned reload = unsigned(r[SFR_RCAP2H]) << 8 | r[SFR_RCAP2L];
  // T2EX: a falling edge with EXEN2 captures or reloads and sets EXF2,
  // before this instruction's counts.
  if ((falls & P1_T2EX) && (t2con & T2_EXEN2)) {
    if (!baud) {
      if (t2con & T2_CPRL2) {
        r[SFR_RCAP2L] = r[SFR_TL2];
        r[SFR_RCAP2H] = r[SFR_TH2];
      } else {
        r[SFR_TL2] = uint8_t(reload);
        r[SFR_TH2] = uint8_t(reload >> 8);
      }
    }
    t2con = uint8_t(t2con | T2_EXF2);
  }
  unsigned ov = 0;
  if (t2con & T2_TR2) {
    // As the baud clock it counts every state (two a clock unit pair: six
    // a machine cycle).
    unsigned in = (t2con & T2_CT2) ? ((falls & P1_T2) ? 1u : 0u) : baud ? n * 6 : n;
    if (in) {
      if (baud || !(t2con & T2_CPRL2)) ov = Count16Reload(r[SFR_TL2], r[SFR_TH2], reload, in);
      else ov = Count16(r[SFR_TL2], r[SFR_TH2], in);
      if (ov && !baud) t2con = uint8_t(t2con | T2_TF2);
    }
  }
  return baud ? ov : 0;
}

// The serial port's bit clock over n machine cycles: the bits it moved on.
// Modes 1 and 3 count timer 1's overflows, 32 a bit (16 with SMOD), or
// timer 2's, 16 a bit; mode 2 shifts a bit every 64 clock units (32 with
// SMOD); mode 0 one a machine cycle.
unsigned SerialBits(unsigned n, unsigned t1_overflows, unsigned t2_overflows) {
  uint8_t* r = R();
  const uint8_t scon = r[SFR_SCON];
  const bool smod = r[SFR_PCON] & 0x80;
  switch (scon >> 6) {
    case 0:
      return n;
    case 2: {
      const unsigned per_bit = smod ? 32 : 64;
      m.dev.tx_clock += n * 12;
      const unsigned bits = m.dev.tx_clock / per_bit;
      m.dev.tx_clock %= per_bit;
      return bits;
    }
    default: {
      const bool t2 = r[SFR_T2CON] & T2_TCLK;
      const unsigned per_bit = t2 || smod ? 16 : 32;
      m.dev.baud_ticks += t2 ? t2_overflows : t1_overflows;
      const unsigned bits = m.dev.baud_ticks / per_bit;
      m.dev.baud_ticks %= per_bit;
      return bits;
    }
  }
}

// Sends the byte written to SBUF: TI is set when it has gone, the tenth
// machine cycle after the write in mode 0, after the start bit, eight or
// nine data bits and the stop bit in the others (their bit clock counts from
// the write, this instruction's timer overflows included).
void SerialStart(unsigned t1_overflows, unsigned t2_overflows, bool announce = true) {
  uint8_t* r = R();
  const unsigned mode = r[SFR_SCON] >> 6;
  m.dev.tx_bits = mode == 0 ? 10 : mode == 1 ? 10 : 11;
  m.dev.tx_clock = 0;
  m.dev.baud_ticks = 0;
  if (mode != 0 && mode != 2) SerialBits(0, t1_overflows, t2_overflows);
  if (announce && SerialSentHook) {
    if (CurrentChip->parity) UpdateParity();  // the hook may look
    SerialSentHook(m.dev.tx_byte);
  }
}

void TickSerial(unsigned n, unsigned t1_overflows, unsigned t2_overflows) {
  if (!m.dev.tx_bits) return;
  const unsigned bits = SerialBits(n, t1_overflows, t2_overflows);
  if (bits >= unsigned(m.dev.tx_bits)) {
    m.dev.tx_bits = 0;
    R()[SFR_SCON] = uint8_t(R()[SFR_SCON] | SCON_TI);
  } else {
    m.dev.tx_bits -= int(bits);
  }
}

// The pins that are also inputs, as this instruction left them: a fall of
// INT0 or INT1 in edge mode (IT set) sets IE0 or IE1 at once. Returns the P3
// pins that fell in this instruction; *p1_falls gets P1's.
uint8_t SamplePins(uint8_t* p1_falls) {
  uint8_t* r = R();
  const uint8_t p3 = r[SFR_P3], p1 = r[SFR_P1];
  const uint8_t falls = uint8_t(m.dev.p3 & ~p3);
  uint8_t& tcon = r[SFR_TCON];
  if ((tcon & TCON_IT0) && (falls & P3_INT0)) tcon = uint8_t(tcon | TCON_IE0);
  if ((tcon & TCON_IT1) && (falls & P3_INT1)) tcon = uint8_t(tcon | TCON_IE1);
  *p1_falls = uint8_t(m.dev.p1 & ~p1);
  m.dev.p3 = p3;
  m.dev.p1 = p1;
  return falls;
}

// INT0 and INT1 in level mode (IT clear): a pin held low raises IE0 or IE1
// in every machine cycle.
void SampleLevels() {
  uint8_t& tcon = R()[SFR_TCON];
  const uint8_t p3 = m.dev.p3;
  if (!(tcon & TCON_IT0) && !(p3 & P3_INT0)) tcon = uint8_t(tcon | TCON_IE0);
  if (!(tcon & TCON_IT1) && !(p3 & P3_INT1)) tcon = uint8_t(tcon | TCON_IE1);
}

// Whether the serial port's bit clock is the machine cycle (modes 0 and 2)
// rather than a timer's overflows.
bool SerialOnCycles() { return !((R()[SFR_SCON] >> 6) & 1); }

struct Overflows {
  unsigned t1, t2;  // timer 1's, and timer 2's as the baud clock
};
// Timers 0, 1 and 2 for n machine cycles, with the pin edges seen in them.
Overflows TickTimers(unsigned n, uint8_t falls, uint8_t p1_falls) {
  const unsigned t1 = TickTimers01(n, m.dev.p3, falls);
  return {t1, TickTimer2(n, p1_falls)};
}

// The interrupt flags as they stand before an instruction's last machine
// cycle; after it, those it raised are marked late (the flags are sampled
// in every cycle and polled in the next, so that a flag the last cycle
// raises is polled in the following instruction).
struct FlagsBefore {
  uint8_t tcon, scon, t2con;
};
FlagsBefore Flags() {
  const uint8_t* r = R();
  return {r[SFR_TCON], r[SFR_SCON], r[SFR_T2CON]};
}
void MarkLate(const FlagsBefore& b) {
  const uint8_t* r = R();
  m.dev.late_tcon = uint8_t(r[SFR_TCON] & ~b.tcon);
  m.dev.late_scon = uint8_t(r[SFR_SCON] & ~b.scon);
  m.dev.late_t2con = uint8_t(r[SFR_T2CON] & ~b.t2con);
}

// What the timers and the serial port keep between ticks: TCON to TH1,
// SCON, T2CON to TH2, and the transmitter's counts.
struct Counters {
  uint8_t t01[6], scon, t2[6];
  int tx_bits;
  unsigned tx_clock, baud_ticks;
};
Counters SaveCounters() {
  const uint8_t* r = R();
  Counters c;
  std::memcpy(c.t01, r + SFR_TCON, sizeof c.t01);
  c.scon = r[SFR_SCON];
  std::memcpy(c.t2, r + SFR_T2CON, sizeof c.t2);
  c.tx_bits = m.dev.tx_bits;
  c.tx_clock = m.dev.tx_clock;
  c.baud_ticks = m.dev.baud_ticks;
  return c;
}
void RestoreCounters(const Counters& c) {
  uint8_t* r = R();
  std::memcpy(r + SFR_TCON, c.t01, sizeof c.t01);
  r[SFR_SCON] = c.scon;
  std::memcpy(r + SFR_T2CON, c.t2, sizeof c.t2);
  m.dev.tx_bits = c.tx_bits;
  m.dev.tx_clock = c.tx_clock;
  m.dev.baud_ticks = c.baud_ticks;
}

// An instruction's (or the hardware call's) cycles after its pins were
// sampled: with `last_apart`, all but the last cycle and then the last one,
// whose raised flags are marked late; else all of them at once.
void RunCycles(unsigned cycles, uint8_t falls, uint8_t p1_falls, bool send, bool last_apart,
               bool announce = true) {
  SampleLevels();
  Overflows first{0, 0};
  unsigned n = cycles;
  if (last_apart) {
    first = TickTimers(cycles - 1, falls, p1_falls);
    if (!send) TickSerial(cycles - 1, first.t1, first.t2);
    falls = p1_falls = 0;
    n = 1;
  }
  const FlagsBefore before = Flags();
  const Overflows last = TickTimers(n, falls, p1_falls);
  if (send) SerialStart(first.t1 + last.t1, first.t2 + last.t2, announce);
  else TickSerial(n, last.t1, last.t2);
  if (last_apart) MarkLate(before);
}

// An instruction's (or the hardware call's) cycles: pins and edges, then the
// cycles. One cycle is the last: what it raises is late. Of several, all are
// run at once; only when they raised a flag are they run again from the
// same start, the last apart, to tell what that one raised.
void Tick(unsigned cycles, bool send = false) {
  uint8_t p1_falls;
  const uint8_t falls = SamplePins(&p1_falls);
  if (cycles <= 1) {
    const FlagsBefore before = Flags();
    RunCycles(cycles, falls, p1_falls, send, false);
    MarkLate(before);
    return;
  }
  const Counters start = SaveCounters();
  RunCycles(cycles, falls, p1_falls, send, false);
  const uint8_t* r = R();
  if (!(r[SFR_TCON] & ~start.t01[0] & 0xAA) && !(r[SFR_SCON] & ~start.scon & 0x03) &&
      !(r[SFR_T2CON] & ~start.t2[0] & 0xC0)) {
    m.dev.late_tcon = m.dev.late_scon = m.dev.late_t2con = 0;
    return;
  }
  RestoreCounters(start);
  RunCycles(cycles, falls, p1_falls, send, true, false);
}

// The same in two parts, for the rows that read their bit late: pins, and
// timers (with a serial port clocked by them) for the first cycle, before
// the row runs; the timers' other cycles and a serial port clocked by the
// machine cycle after it (these rows take two cycles: the second is the
// last).
void TickFirstCycle() {
  uint8_t p1_falls;
  const uint8_t falls = SamplePins(&p1_falls);
  SampleLevels();
  const Overflows o = TickTimers(1, falls, p1_falls);
  if (!SerialOnCycles()) TickSerial(1, o.t1, o.t2);
}
void TickOtherCycles(unsigned cycles) {
  const unsigned rest = cycles ? cycles - 1 : 0;
  const bool on_cycles = SerialOnCycles();
  if (on_cycles) TickSerial(cycles - (rest ? 1 : 0), 0, 0);
  if (rest > 1) {
    const Overflows o = TickTimers(rest - 1, 0, 0);
    if (!on_cycles) TickSerial(rest - 1, o.t1, o.t2);
  }
  const FlagsBefore before = Flags();
  const unsigned n = rest ? 1 : 0;
  const Overflows o = TickTimers(n, 0, 0);
  TickSerial(n, o.t1, o.t2);
  MarkLate(before);
}

// The hardware call to a source's vector.
void Vector(const IrqSource& s, unsigned level_bit) {
  PeripheralsCatchUpDeferred();
  uint8_t* r = R();
  uint8_t& sp = r[SFR_SP];
  if (sp >= 0xFE) {
    ++m.StackWrapCalls;
    m.StackWrapPc = m.PC;
  }
  sp = uint8_t(sp + 1);
  r[IndirectAt(sp)] = uint8_t(m.PC & 0xFF);
  sp = uint8_t(sp + 1);
  r[IndirectAt(sp)] = uint8_t((m.PC >> 8) & 0xFF);
  m.PC = s.vector;
  // TF0 and TF1 are cleared; IE0 and IE1 too (edge-triggered, and in level
  // mode a pin still low raises them again).
  if (s.cleared_when_vectored) r[s.flag_sfr] = uint8_t(r[s.flag_sfr] & ~s.flag_mask);
  m.IntLevel |= int(level_bit);
  m.CLOCK += 12.0 * CurrentChip->vector_cycles;
  AfterStepWatch.cycles += CurrentChip->vector_cycles;  // the waveform's time too
  Tick(CurrentChip->vector_cycles);
}

// Flags raised in the last cycle (MarkLate) wait for the next check.
uint8_t LateFlags(unsigned sfr) {
  return sfr == SFR_TCON ? m.dev.late_tcon : sfr == SFR_SCON ? m.dev.late_scon : m.dev.late_t2con;
}
// Polls the sources: a high-priority request while no high-priority routine
// runs, else a low-priority one while no routine runs; within a level the
// chip's polling order decides. True when it vectored.
bool Poll() {
  uint8_t* r = R();
  const uint8_t ie = r[SFR_IE], ip = r[SFR_IP];
  if (!(ie & IE_EA)) return false;
  const Chip& c = *CurrentChip;
  for (unsigned high : {1u, 0u}) {
    const unsigned level_bit = high ? 2u : 1u;
    if (m.IntLevel & int(high ? 2 : 3)) continue;
    for (int i = 0; i < c.source_count; ++i) {
      const IrqSource& s = c.sources[i];
      if ((ie & s.ie_mask) && (r[s.flag_sfr] & s.flag_mask & ~LateFlags(s.flag_sfr)) &&
          bool(ip & s.ip_mask) == bool(high)) {
        Vector(s, level_bit);
        return true;
      }
    }
  }
  return false;
}
// The check after an instruction; what it leaves late is seen by the next
// one (and what the hardware call's last cycle raises by the check after the
// routine's first instruction).
bool CheckInterrupts() {
  bool vectored = false, polled = false;
  if (m.dev.hold) {
    m.dev.hold = false;
  } else {
    vectored = Poll();
    polled = true;
  }
  m.dev.polled_none = polled && !vectored && !(m.dev.late_tcon | m.dev.late_scon | m.dev.late_t2con);
  m.dev.late_tcon = m.dev.late_scon = m.dev.late_t2con = 0;
  if (vectored) StartDeferral(PeripheralsQuietCycles());
  return vectored;
}

// What PeripheralsQuietCycles gives when nothing is due: far enough that
// the counts of a catch-up (six a cycle for timer 2 as the baud clock,
// twelve for mode 2's bit clock) stay well inside 32 bits.
constexpr uint64_t kFar = uint64_t(1) << 26;

// A timer that counts every machine cycle: the cycles to its first overflow,
// and between overflows after that.
struct Overflows01 {
  uint64_t first, period;
};
Overflows01 OverflowsOf(unsigned mode, uint8_t tl, uint8_t th) {
  switch (mode) {
    case 0: return {0x2000u - (unsigned(th) << 5 | (tl & 0x1Fu)), 0x2000};
    case 1: return {0x10000u - (unsigned(th) << 8 | tl), 0x10000};
    case 2: return {0x100u - tl, 0x100u - th};
    default: return {0x100u - tl, 0x100};  // timer 0's TL0 in mode 3
  }
}
uint64_t NthOverflow(const Overflows01& o, uint64_t k) { return o.first + (k - 1) * o.period; }

// Whether the board's output pass watches a byte that the timers change by
// counting.
bool WatchesCounter() {
  if (!DrawOutputHook) return false;
  const ByteWatch& w = DrawOutputWatch;
  const uint8_t* r = R();
  const int n = w.n > ByteWatch::kFixed ? w.n : ByteWatch::kFixed;
  for (int i = 0; i < n && i < ByteWatch::kMax; ++i) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(w.at[i]) - reinterpret_cast<uintptr_t>(r);
    if ((a >= SFR_TL0 && a <= SFR_TH1) || a == SFR_TL2 || a == SFR_TH2) return true;
  }
  return false;
}

unsigned QuietCycles() {
  if (DrawOutputHook && !DrawOutputWatch.armed) {  // it looks after every instruction
    m.dev.idle_deferral = false;
    return 0;
  }
  // Nothing runs, the pins are taken and no INT input is low in level mode.
  m.dev.idle_deferral = PeripheralsIdle();
  if (m.dev.idle_deferral) return unsigned(kFar);
  const uint8_t* r = R();
  const uint8_t p3 = r[SFR_P3], tcon = r[SFR_TCON], tmod = r[SFR_TMOD], t2con = r[SFR_T2CON];
  // Pins not yet taken, or an INT input held low in level mode.
  if (p3 != m.dev.p3 || ((r[SFR_P1] ^ m.dev.p1) & P1PinsUsed(t2con))) return 0;
  if ((!(tcon & TCON_IT0) && !(p3 & P3_INT0)) || (!(tcon & TCON_IT1) && !(p3 & P3_INT1))) return 0;
  if (WatchesCounter()) return 0;
  uint64_t q = kFar;
  auto upto = [&q](uint64_t c) { q = c < q ? c : q; };
  const unsigned m0 = tmod & 3, m1 = (tmod >> 4) & 3;
  // Each timer that counts machine cycles raises its flag at its overflow
  // (a flag already set stays as it is); in counter mode it counts pin
  // falls, and the pins stay as they are until a write.
  const bool run0 = (tcon & TCON_TR0) && !(tmod & 0x04) && (!(tmod & 0x08) || (p3 & P3_INT0));
  if (run0 && !(tcon & TCON_TF0)) upto(OverflowsOf(m0, r[SFR_TL0], r[SFR_TH0]).first);
  if (m0 == 3 && (tcon & TCON_TR1) && !(tcon & TCON_TF1)) upto(0x100u - r[SFR_TH0]);
  const bool run1 = m1 != 3 && (tcon & TCON_TR1) && !(tmod & 0x40) && (!(tmod & 0x80) || (p3 & P3_INT1));
  const Overflows01 o1 = OverflowsOf(m1, r[SFR_TL1], r[SFR_TH1]);
  if (run1 && m0 != 3 && !(tcon & TCON_TF1)) upto(o1.first);
  const bool baud = t2con & (T2_RCLK | T2_TCLK);
  const bool run2 = (t2con & T2_TR2) && !(t2con & T2_CT2);
  const uint64_t left2 = 0x10000u - (unsigned(r[SFR_TH2]) << 8 | r[SFR_TL2]);
  if (run2 && !baud && !(t2con & T2_TF2)) upto(left2);
  // The byte on its way: TI rises at its last bit.
  if (m.dev.tx_bits) {
    const uint64_t bits = unsigned(m.dev.tx_bits);
    const bool smod = r[SFR_PCON] & 0x80;
    switch (r[SFR_SCON] >> 6) {
      case 0:
        upto(bits);
        break;
      case 2:
        upto((bits * (smod ? 32 : 64) - m.dev.tx_clock + 11) / 12);
        break;
      default: {
        const bool t2 = t2con & T2_TCLK;
        const uint64_t k = bits * (t2 || smod ? 16 : 32) - m.dev.baud_ticks;
        if (t2 && run2) {
          const uint64_t period = 0x10000u - (unsigned(r[SFR_RCAP2H]) << 8 | r[SFR_RCAP2L]);
          upto((left2 + (k - 1) * period + 5) / 6);
        } else if (!t2 && run1) {
          upto(NthOverflow(o1, k));
        }
        break;
      }
    }
  }
  return unsigned(q);
}

}  // namespace

unsigned PeripheralsQuietCycles() { return QuietCycles(); }
void PeripheralsCatchUp(unsigned cycles) { RunCycles(cycles, 0, 0, false, false); }

void PeripheralsTick(unsigned cycles, bool send) { Tick(cycles, send); }

bool PeripheralsRun(unsigned cycles, bool send) {
  bool ran = true;
  m.dev.polled_none = false;
  if (m.dev.ticked_early) {
    m.dev.ticked_early = false;
    TickOtherCycles(cycles);
  } else if (send || !PeripheralsIdle()) {
    PeripheralsCatchUpDeferred();
    Tick(cycles, send);
  } else {
    m.dev.late_tcon = m.dev.late_scon = m.dev.late_t2con = 0;
    ran = false;
  }
  StartDeferral(QuietCycles());  // cycles left of idle ones changed nothing
  return ran;
}
void PeripheralsTickFirst() { TickFirstCycle(); }
void PeripheralsTickAfter(unsigned cycles) { TickOtherCycles(cycles); }

bool PeripheralsCheck() { return CheckInterrupts(); }
