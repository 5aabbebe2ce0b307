// External and serial interrupts with two priority levels, and the timer
// routine with its gate and counter inputs from the keyboard.
#include "core/interrupt.h"

#include <initializer_list>

#include "core/hooks.h"
#include "core/machine.h"

namespace {

uint8_t& Sfr(unsigned a) { return m.RAM[AREA_IRAM][a]; }

void Vector(unsigned addr) {
  uint8_t* r = m.RAM[AREA_IRAM];
  if (r[SFR_SP] >= 0xFE) {
    ++m.StackWrapCalls;
    m.StackWrapPc = m.PC;
  }
  r[SFR_SP] = uint8_t(r[SFR_SP] + 1);
  r[r[SFR_SP]] = uint8_t(m.PC & 0xFF);
  r[SFR_SP] = uint8_t(r[SFR_SP] + 1);
  r[r[SFR_SP]] = uint8_t((m.PC >> 8) & 0xFF);
  m.PC = addr;
}

enum : uint8_t { TCON_IE0 = 0x02, TCON_IE1 = 0x08, TCON_TR0 = 0x10, TCON_TF0 = 0x20,
                 TCON_TR1 = 0x40, TCON_TF1 = 0x80 };
enum : uint8_t { IE_EA = 0x80, IE_ES = 0x10 };
enum : uint8_t { IP_PX0 = 0x01, IP_PX1 = 0x04, IP_PS = 0x10 };
enum : uint8_t { SCON_RI = 0x01, SCON_TI = 0x02 };

}  // namespace

void CheckInterrupt() {
  const uint8_t ie = Sfr(SFR_IE), ip = Sfr(SFR_IP), scon = Sfr(SFR_SCON);
  if (!(ie & IE_EA)) {
    m.IntLevel = 0;
    return;
  }
  uint8_t& tcon = Sfr(SFR_TCON);
  if (tcon & (TCON_IE1 | TCON_IE0)) {
    if ((tcon & TCON_IE1) && (ip & IP_PX1) && m.IntLevel < 2) {
      tcon = uint8_t(tcon & ~TCON_IE1);
      m.IntLevel += 2;
      Vector(0x0013);
    } else if ((tcon & TCON_IE0) && (ip & IP_PX0) && m.IntLevel < 2) {
      tcon = uint8_t(tcon & ~TCON_IE0);
      m.IntLevel += 2;
      Vector(0x0003);
    } else if ((tcon & TCON_IE1) && !(ip & IP_PX1) && m.IntLevel < 1) {
      tcon = uint8_t(tcon & ~TCON_IE1);
      m.IntLevel = 1;
      Vector(0x0013);
    } else if ((tcon & TCON_IE0) && !(ip & IP_PX0) && m.IntLevel < 1) {
      tcon = uint8_t(tcon & ~TCON_IE0);
      m.IntLevel = 1;
      Vector(0x0003);
    }
  }
  // The serial interrupt is examined whether or not an external one was
  // taken; TI and RI stay set for the routine to clear.
  if ((ie & IE_ES) && (scon & (SCON_TI | SCON_RI))) {
    if ((ip & IP_PS) && m.IntLevel < 2) {
      m.IntLevel += 2;
      Vector(0x0023);
    } else if (!(ip & IP_PS) && m.IntLevel < 1) {
      m.IntLevel = 1;
      Vector(0x0023);
    }
  }
}

namespace {

// One timer's registers and keys.
struct TimerIo {
  int& running;
  int& counts_events;
  unsigned& pending;
  uint8_t tr, tf;
  unsigned tmod_shift;  // 0 for timer 0, 4 for timer 1
  unsigned tl, th;
  char start_key, stop_key;
};

int WaitingKey() { return WaitingKeyHook ? WaitingKeyHook() : -1; }

void RunState(TimerIo& t, uint8_t tcon, uint8_t tmod, int key) {
  bool tr = tcon & t.tr;
  bool gate = (tmod >> t.tmod_shift) & 0x08;
  if (!t.running) {
    if (tr && (!gate || key == t.start_key)) t.running = 1;
  } else {
    if (!tr) t.running = 0;
    else if (gate && key == t.stop_key) t.running = 0;
  }
  t.counts_events = ((tmod >> t.tmod_shift) & 0x04) ? 1 : 0;
}

void Apply(TimerIo& t, uint8_t tmod) {
  uint8_t* r = m.RAM[AREA_IRAM];
  uint8_t& tl = r[t.tl];
  uint8_t& th = r[t.th];
  uint8_t& tcon = r[SFR_TCON];
  unsigned n = t.pending;
  switch ((tmod >> t.tmod_shift) & 0x03) {
    case 0: {  // 13 bits: TH and the low five bits of TL
      unsigned count = unsigned(th) << 5 | (tl & 0x1F);
      unsigned v = count + n;
      if (v > 0x1FFF) tcon = uint8_t(tcon | t.tf);
      v &= 0x1FFF;
      th = uint8_t(v >> 5);
      tl = uint8_t((tl & 0xE0) | (v & 0x1F));
      t.pending = 0;
      break;
    }
    case 1: {  // 16 bits
      unsigned old_hi = th;
      unsigned v = ((unsigned(th) << 8 | tl) + n) & 0xFFFF;
      if ((v >> 8) < old_hi) tcon = uint8_t(tcon | t.tf);
      th = uint8_t(v >> 8);
      tl = uint8_t(v);
      t.pending = 0;
      break;
    }
    case 2: {  // 8 bits, reloaded from TH
      unsigned x = tl + n;
      unsigned lo = x & 0xFF;
      if (lo < tl) tcon = uint8_t(tcon | t.tf);
      tl = uint8_t(x > 0xFF ? th + lo : lo);
      t.pending = 0;
      break;
    }
    default:  // mode 3 keeps registers and pending count
      break;
  }
}

}  // namespace

void CheckTimerCounter(int cycle) {
  uint8_t* r = m.RAM[AREA_IRAM];
  const uint8_t tcon = r[SFR_TCON], tmod = r[SFR_TMOD];
  TimerIo t0{m.Counter0, m.TC0, m.Cycle0, TCON_TR0, TCON_TF0, 0, SFR_TL0, SFR_TH0, '1', '2'};
  TimerIo t1{m.Counter1, m.TC1, m.Cycle1, TCON_TR1, TCON_TF1, 4, SFR_TL1, SFR_TH1, '3', '4'};

  if (!m.Counter0 && !m.Counter1 && !(tcon & (TCON_TR0 | TCON_TR1))) {
    m.TC0 = (tmod & 0x04) ? 1 : 0;
    m.TC1 = (tmod & 0x40) ? 1 : 0;
    return;
  }

  // The gate inputs are read from the waiting key only when a gate is set.
  int key = -1;
  if (tmod & 0x88) key = WaitingKey();
  RunState(t0, tcon, tmod, key);
  RunState(t1, tcon, tmod, key);

  if (t0.running && !t0.counts_events) t0.pending += unsigned(cycle);
  if (t1.running && !t1.counts_events) t1.pending += unsigned(cycle);

  // Event inputs: "5" counts for timer 0, "6" for timer 1, each waiting key
  // once however often it is seen.
  if ((t0.running && t0.counts_events) || (t1.running && t1.counts_events)) {
    if (key == -1 && !(tmod & 0x88)) key = WaitingKey();
    if (key != '5' && key != '6') {
      m.KeyCounted = 0;  // the queue has moved on: the next event key is new
    } else {
      // A waiting key is known by the number of keys taken before it.
      unsigned taken = KeysTakenHook ? KeysTakenHook() : 0;
      if (!m.KeyCounted || taken != m.CountedKeyTaken) {
        TimerIo& t = key == '5' ? t0 : t1;
        if (t.running && t.counts_events) {
          t.pending += 1;
          m.KeyCounted = 1;
          m.CountedKeyTaken = taken;
        }
      }
    }
  }

  if (t0.running) Apply(t0, tmod);
  if (t1.running) Apply(t1, tmod);
}

unsigned BoardTimersQuietCycles() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  const uint8_t tcon = r[SFR_TCON], tmod = r[SFR_TMOD];
  m.DeferTicks = 0xFF;
  if (tmod & 0xCC) return 0;
  if (bool(m.Counter0) != bool(tcon & TCON_TR0) || bool(m.Counter1) != bool(tcon & TCON_TR1)) return 0;
  if (DrawOutputHook) {
    const ByteWatch& w = DrawOutputWatch;
    if (!w.armed) return 0;
    const int n = w.n > ByteWatch::kFixed ? w.n : ByteWatch::kFixed;
    for (int i = 0; i < n && i < ByteWatch::kMax; ++i)
      if (w.at[i] >= r + SFR_TL0 && w.at[i] <= r + SFR_TH1) return 0;
  }
  unsigned q = 1u << 26;
  for (unsigned t = 0; t < 2; ++t) {
    if (!(t ? m.Counter1 : m.Counter0)) continue;
    const uint8_t tf = t ? TCON_TF1 : TCON_TF0;
    const unsigned tl = r[SFR_TL0 + t], th = r[SFR_TH0 + t];
    unsigned left;
    switch ((tmod >> (4 * t)) & 3) {
      case 0: left = 0x2000u - (th << 5 | (tl & 0x1Fu)); break;
      case 1: left = 0x10000u - (th << 8 | tl); break;
      case 2:
        // Reloaded at each overflow from TH; past the first only while no
        // instruction counts more than one period at once.
        left = 0x100u - tl;
        if (0x100u - th < m.DeferTicks) m.DeferTicks = 0x100u - th;
        break;
      default: continue;
    }
    // With TF set an overflow changes only the count.
    if (!(tcon & tf)) q = left < q ? left : q;
  }
  return q;
}

void BoardTimersCatchUp(unsigned cycles) {
  uint8_t* r = m.RAM[AREA_IRAM];
  const uint8_t tmod = r[SFR_TMOD];
  TimerIo t0{m.Counter0, m.TC0, m.Cycle0, TCON_TR0, TCON_TF0, 0, SFR_TL0, SFR_TH0, '1', '2'};
  TimerIo t1{m.Counter1, m.TC1, m.Cycle1, TCON_TR1, TCON_TF1, 4, SFR_TL1, SFR_TH1, '3', '4'};
  for (TimerIo* t : {&t0, &t1}) {
    if (!t->running) continue;
    if (((tmod >> t->tmod_shift) & 3) != 2) {
      t->pending += cycles;
      Apply(*t, tmod);
      continue;
    }
    uint8_t& tl = r[t->tl];
    const unsigned th = r[t->th], v = tl + cycles;
    if (v <= 0xFF) {
      tl = uint8_t(v);
    } else {
      tl = uint8_t(th + (v - 0x100) % (0x100 - th));
      r[SFR_TCON] = uint8_t(r[SFR_TCON] | t->tf);
    }
  }
}
