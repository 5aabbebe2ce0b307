// The executor's instruction bodies, inline so that the stepper can run an
// instruction without a call per layer. go() (exec.cpp) wraps Execute with
// the steps that follow every instruction.
#pragma once

#include <cstdint>

#include "core/chip.h"
#include "core/decode_fast.h"
#include "core/interrupt.h"
#include "core/machine.h"

// What an instruction wrote, as the board chip's run loop watches it: an
// instruction that writes a byte of area 0 by its address (direct, bit or
// stack) adds that byte's bits from `direct`, and one that writes external
// RAM adds `xram`. Writes to A, B, PSW, SP, DPTR and R0-R7 add nothing: a
// watch that holds one of those bytes looks after every instruction (see
// step.cpp).
// On the 8052 a write to IE or IP adds kWroteHold (interrupts wait an
// instruction), one to SBUF kWroteSend (the byte starts on its way) and one
// to P1 or P3 kWrotePins (pins the peripherals may take), and one to any
// byte that decides what the timers, the serial port or the pins do
// kWroteControl, from ExecSyncMarks; RETI adds kWroteHold.
enum : unsigned {
  kWroteOutput = 1, kWroteControl = 2, kWroteAll = 3, kWroteHold = 4, kWroteSend = 8, kWrotePins = 16
};
struct WriteMarks {
  uint8_t direct[256];
  uint8_t xram;
};
inline WriteMarks ExecWriteMarks{};

// The bytes of area 0 whose access by address (direct or bit) first brings
// the peripheral work a run has deferred up to date (core/schedule.h):
// kSyncOnRead where a read must see it done, kSyncOnWrite where a write
// changes what it would do; with them the bits kWroteHold, kWroteSend and
// kWrotePins that a write adds to `wrote`.
enum : uint8_t { kSyncOnRead = 1, kSyncOnWrite = 2 };
inline uint8_t ExecSyncMarks[256]{};
[[gnu::cold]] void SyncForAccess(bool write);

namespace exec_detail {

inline uint8_t* iram() { return m.RAM[AREA_IRAM]; }
inline uint8_t* xram() { return m.RAM[AREA_XRAM]; }

inline uint8_t& Acc() { return iram()[SFR_ACC]; }
inline uint8_t& Psw() { return iram()[SFR_PSW]; }
inline uint8_t& Sp() { return iram()[SFR_SP]; }
inline uint8_t& Reg() { return iram()[unsigned(m.Ri) & 0xFF]; }
inline void SyncRead(unsigned a) {
  if (ExecSyncMarks[a & 0xFF] & kSyncOnRead) [[unlikely]]
    SyncForAccess(false);
}
// The byte at a direct address, to be read.
inline uint8_t& Dir(unsigned a) {
  SyncRead(a);
  return iram()[a & 0xFF];
}
inline void WroteDirect(unsigned a, unsigned& wrote) { wrote |= ExecWriteMarks.direct[a & 0xFF]; }
inline void WroteXram(unsigned& wrote) { wrote |= ExecWriteMarks.xram; }
// The byte at a direct address, to be written (or read, then written):
// marked in `wrote`.
template <const Chip& C>
inline uint8_t& DirW(unsigned a, unsigned& wrote) {
  WroteDirect(a, wrote);
  if constexpr (C.datasheet_peripherals) {
    if (const uint8_t mk = ExecSyncMarks[a & 0xFF]) [[unlikely]] {
      // A byte that decides what the peripherals do is a control byte too.
      static_assert(unsigned(kSyncOnWrite) == unsigned(kWroteControl));
      wrote |= mk & (kWroteControl | kWroteHold | kWroteSend | kWrotePins);
      // A write with nothing deferred has nothing to bring up to date.
      if ((mk & kSyncOnRead) || ((mk & kSyncOnWrite) && m.DeferSpan))
        SyncForAccess(mk & kSyncOnWrite);
    }
  } else if (m.DeferSpan) [[unlikely]] {
    // The board chip marks only the timers' bytes, for its deferral.
    if (const uint8_t mk = ExecSyncMarks[a & 0xFF]) SyncForAccess(mk & kSyncOnWrite);
  }
  return iram()[a & 0xFF];
}
// @Ri: the byte of external RAM at the address the register holds, or, on a
// chip with internal_indirect, the internal RAM byte it holds.
template <const Chip& C>
inline uint8_t& Ind() {
  if constexpr (C.internal_indirect) return iram()[IndirectAt(Reg())];
  else return xram()[Reg()];
}
template <const Chip& C>
inline uint8_t& IndW(unsigned& wrote) {
  if constexpr (!C.internal_indirect) WroteXram(wrote);
  return Ind<C>();
}
// MOVX @Ri: external RAM, the high address byte from P2 where the chip says.
template <const Chip& C>
inline uint8_t& MovxRi() {
  if constexpr (C.movx_page_from_p2) return xram()[unsigned(iram()[SFR_P2]) << 8 | Reg()];
  else return xram()[Reg()];
}
// A byte of area `area` (ROM or external RAM) at a 16-bit address, by the
// chip's area size.
template <const Chip& C>
inline uint8_t AreaRead(int area, unsigned a) {
  return a < C.area_size ? m.RAM[area][a] : 0;
}
template <const Chip& C>
inline void AreaWrite(int area, unsigned a, uint8_t v) {
  if (a < C.area_size) m.RAM[area][a] = v;
}
inline unsigned Dptr() { return unsigned(iram()[SFR_DPH]) << 8 | iram()[SFR_DPL]; }
inline unsigned Cy() { return (Psw() & PSW_CY) ? 1u : 0u; }
inline void SetCy(unsigned c) { Psw() = uint8_t(c ? (Psw() | PSW_CY) : (Psw() & ~PSW_CY)); }
inline uint8_t& BitByte() { return Dir(m.ShortAddress1); }
template <const Chip& C>
inline uint8_t& BitByteW(unsigned& wrote) {
  return DirW<C>(m.ShortAddress1, wrote);
}
inline unsigned BitMask() { return 1u << (unsigned(m.Bite) & 7); }
inline unsigned Bit() { return (BitByte() & BitMask()) ? 1u : 0u; }

// The stack byte at `sp`: area 0 byte sp (which may be an SFR), or
// internal RAM reached indirectly (never an SFR).
template <const Chip& C>
inline uint8_t& Stack(unsigned sp) {
  if constexpr (C.internal_indirect) return iram()[IndirectAt(sp)];
  else return Dir(sp);
}
template <const Chip& C>
inline uint8_t& StackW(unsigned sp, unsigned& wrote) {
  if constexpr (C.internal_indirect) {
    (void)wrote;  // the output watch looks after every instruction at such bytes
    return iram()[IndirectAt(sp)];
  } else {
    return DirW<C>(sp, wrote);
  }
}
template <const Chip& C>
inline void Push(uint8_t v, unsigned& wrote) {
  Sp() = uint8_t(Sp() + 1);
  StackW<C>(Sp(), wrote) = v;
}
template <const Chip& C>
inline uint8_t Pop() {
  uint8_t v = Stack<C>(Sp());
  Sp() = uint8_t(Sp() - 1);
  return v;
}
template <const Chip& C>
inline void PushPC(unsigned pc, unsigned& wrote) {
  Push<C>(uint8_t(pc & 0xFF), wrote);
  Push<C>(uint8_t((pc >> 8) & 0xFF), wrote);
}
template <const Chip& C>
inline void PopPC(unsigned& pc) {
  unsigned hi = Pop<C>();
  unsigned lo = Pop<C>();
  pc = hi << 8 | lo;
}
// AJMP/ACALL target: PC is already at the next instruction.
template <const Chip& C>
inline unsigned PageTarget(unsigned pc) {
  return PageJumpTarget(C, pc, m.LongAddress);
}

inline void Add(unsigned s, unsigned c) {
  unsigned a = Acc();
  unsigned r = a + s + c;
  unsigned cy = r > 0xFF;
  unsigned ac = (a & 0x0F) + (s & 0x0F) + c > 0x0F;
  unsigned c6 = (a & 0x7F) + (s & 0x7F) + c > 0x7F;
  unsigned ov = c6 ^ cy;
  Acc() = uint8_t(r);
  Psw() = uint8_t((Psw() & ~(PSW_CY | PSW_AC | PSW_OV)) | (cy ? PSW_CY : 0) | (ac ? PSW_AC : 0) |
                  (ov ? PSW_OV : 0));
}

inline void Subb(unsigned s) {
  int a = Acc();
  int b = int(Cy());
  int r = a - int(s) - b;
  unsigned cy = r < 0;
  unsigned ac = (a & 0x0F) - int(s & 0x0F) - b < 0;
  unsigned c6 = (a & 0x7F) - int(s & 0x7F) - b < 0;
  unsigned ov = c6 ^ cy;
  Acc() = uint8_t(r);
  Psw() = uint8_t((Psw() & ~(PSW_CY | PSW_AC | PSW_OV)) | (cy ? PSW_CY : 0) | (ac ? PSW_AC : 0) |
                  (ov ? PSW_OV : 0));
}

// The serial receive of MOV A,a / MOV Ri,a / MOV @Ri,a: on the board chip a
// read of SBUF while receiving (REN or RI) with timer 1 in the baud-rate
// modes takes the byte waiting on the line. On the data sheet's chip every
// read of SBUF gives its receive buffer.
template <const Chip& C>
inline uint8_t ReadDirectReceiving(unsigned a) {
  if constexpr (C.datasheet_peripherals) {
    // The receive buffer is the SFR byte itself, whatever instruction reads
    // it; this read only tells a waiting serial input that it was taken.
    if ((a & 0xFF) == SFR_SBUF) m.SbufData = 0;
    return Dir(a);
  }
  if ((a & 0xFF) == SFR_SBUF && (iram()[SFR_SCON] & 0x11) && (iram()[SFR_TMOD] & 0x20)) {
    uint8_t v = uint8_t(m.SbufData & 0xFF);
    m.SbufData = 0;
    return v;
  }
  return Dir(a);
}

inline void CJne(unsigned& pc, unsigned x, unsigned y) {
  const unsigned target = m.ShortAddress;  // read before the byte store below
  SetCy(x < y);
  if (x != y) pc = target;
}

}  // namespace exec_detail

// Carries out row `index` on the machine state of chip C (nothing for 111
// or any index outside 0..110), with `pc` as the program counter (already
// past the instruction): m.PC, or the stepper's own copy of it. With
// kDecode, each row first fills its operand registers from the bytes b0..b2
// at pos, by its own layout, so that the step dispatches once per
// instruction. The bytes it writes by address are marked in `wrote` (see
// WriteMarks). JB, JNB and JBC call `before_bit(wrote)` once their operands
// are in place, before they read the bit.
struct NothingBeforeBit {
  [[gnu::always_inline]] void operator()(unsigned&) const {}
};
template <const Chip& C, bool kDecode, class BeforeBit = NothingBeforeBit>
[[gnu::always_inline]] inline void ExecuteRow(unsigned& pc, int index, unsigned pos, uint8_t b0,
                                              uint8_t b1, uint8_t b2, unsigned& wrote,
                                              BeforeBit before_bit = {}) {
  using namespace exec_detail;
#define ROW(r)  \
  case r:       \
    if constexpr (kDecode) DecodeFormat(kRowFormat[r], pos, b0, b1, b2);
  switch (index) {
    // ---- calls and jumps
    ROW(0)  // ACALL l
      PushPC<C>(pc, wrote);
      pc = PageTarget<C>(pc);
      break;
    ROW(46)  // LCALL l
      PushPC<C>(pc, wrote);
      pc = m.LongAddress;
      break;
    ROW(8)  // AJMP l
      pc = PageTarget<C>(pc);
      break;
    ROW(47)  // LJMP l
      pc = m.LongAddress;
      break;
    ROW(92)  // SJMP p
      pc = m.ShortAddress;
      break;
    ROW(41)  // JMP @A+DPTR
      pc = (Acc() + Dptr()) & 0xFFFF;
      break;
    ROW(45)  // JZ p
      if (Acc() == 0) pc = m.ShortAddress;
      break;
    ROW(44)  // JNZ p
      if (Acc() != 0) pc = m.ShortAddress;
      break;
    ROW(40)  // JC p
      if (Cy()) pc = m.ShortAddress;
      break;
    ROW(43)  // JNC p
      if (!Cy()) pc = m.ShortAddress;
      break;
    ROW(38)  // JB b,p
      before_bit(wrote);
      if (Bit()) pc = m.ShortAddress;
      break;
    ROW(42)  // JNB b,p
      before_bit(wrote);
      if (!Bit()) pc = m.ShortAddress;
      break;
    ROW(39)  // JBC b,p
      before_bit(wrote);
      if (Bit()) {
        const unsigned target = m.ShortAddress;
        BitByteW<C>(wrote) = uint8_t(BitByte() & ~BitMask());
        pc = target;
      }
      break;
    ROW(17) CJne(pc, Acc(), Dir(m.ShortAddress2)); break;  // CJNE A,e,p
    ROW(18) CJne(pc, Acc(), m.Data & 0xFF); break;         // CJNE A,#d,p
    ROW(19) CJne(pc, Reg(), m.Data & 0xFF); break;         // CJNE Ri,#d,p
    ROW(20) CJne(pc, Ind<C>(), m.Data & 0xFF); break;      // CJNE @Ri,#d,p
    ROW(33) {  // DJNZ Ri,p (the target read before the byte store)
      const unsigned target = m.ShortAddress;
      uint8_t& r = Reg();
      r = uint8_t(r - 1);
      if (r != 0) pc = target;
      break;
    }
    ROW(34) {  // DJNZ e,p
      const unsigned target = m.ShortAddress;
      uint8_t& r = DirW<C>(m.ShortAddress2, wrote);
      r = uint8_t(r - 1);
      if (r != 0) pc = target;
      break;
    }
    ROW(84)  // RET
      PopPC<C>(pc);
      break;
    ROW(85)  // RETI
      PopPC<C>(pc);
      m.IntLevel = LevelAfterReti(m.IntLevel);
      if constexpr (C.datasheet_peripherals) {
        m.dev.hold = true;  // the next instruction runs first
        wrote |= kWroteHold;
      }
      break;

    // ---- addition and subtraction
    ROW(1) Add(Reg(), 0); break;
    ROW(2) Add(Dir(m.ShortAddress), 0); break;
    ROW(3) Add(Ind<C>(), 0); break;
    ROW(106) Add(m.Data & 0xFF, 0); break;
    ROW(4) Add(Reg(), Cy()); break;
    ROW(5) Add(Dir(m.ShortAddress), Cy()); break;
    ROW(6) Add(Ind<C>(), Cy()); break;
    ROW(7) Add(m.Data & 0xFF, Cy()); break;
    ROW(93) Subb(Reg()); break;
    ROW(94) Subb(Dir(m.ShortAddress)); break;
    ROW(95) Subb(Ind<C>()); break;
    ROW(109) Subb(m.Data & 0xFF); break;

    // ---- increment and decrement
    ROW(35) Acc() = uint8_t(Acc() + 1); break;
    ROW(36) Reg() = uint8_t(Reg() + 1); break;
    ROW(107) IndW<C>(wrote) = uint8_t(Ind<C>() + 1); break;
    ROW(108) DirW<C>(m.ShortAddress, wrote) = uint8_t(Dir(m.ShortAddress) + 1); break;
    ROW(28) Acc() = uint8_t(Acc() - 1); break;
    ROW(29) Reg() = uint8_t(Reg() - 1); break;
    ROW(30) DirW<C>(m.ShortAddress, wrote) = uint8_t(Dir(m.ShortAddress) - 1); break;
    ROW(31) IndW<C>(wrote) = uint8_t(Ind<C>() - 1); break;
    ROW(37) {  // INC DPTR
      unsigned d = (Dptr() + 1) & 0xFFFF;
      iram()[SFR_DPL] = uint8_t(d);
      iram()[SFR_DPH] = uint8_t(d >> 8);
      break;
    }

    // ---- multiply, divide, decimal adjust
    ROW(72) {  // MUL AB
      unsigned p = unsigned(Acc()) * iram()[SFR_B];
      Acc() = uint8_t(p);
      iram()[SFR_B] = uint8_t(p >> 8);
      Psw() = uint8_t((Psw() & ~(PSW_CY | PSW_OV)) | ((p >> 8) ? PSW_OV : 0));
      break;
    }
    ROW(32) {  // DIV AB
      Psw() = uint8_t(Psw() & ~(PSW_CY | PSW_OV));
      unsigned a = Acc(), b = iram()[SFR_B];
      if (b == 0) {
        Psw() = uint8_t(Psw() | PSW_OV);
      } else {
        Acc() = uint8_t(a / b);
        iram()[SFR_B] = uint8_t(a % b);
      }
      break;
    }
    ROW(27) {  // DA A: carries are added, never cleared
      unsigned a = Acc();
      if ((a & 0x0F) > 9 || (Psw() & PSW_AC)) {
        unsigned t = a + 6;
        if (t > 0xFF) SetCy(1);
        a = t & 0xFF;
      }
      if ((a >> 4) > 9 || Cy()) {
        unsigned t = (a >> 4) + 6;
        if (t > 0x0F) SetCy(1);
        a = (a & 0x0F) + 16 * (t & 0x0F);
      }
      Acc() = uint8_t(a);
      break;
    }

    // ---- logic
    ROW(9) Acc() &= Reg(); break;
    ROW(10) Acc() &= Dir(m.ShortAddress); break;
    ROW(11) Acc() &= Ind<C>(); break;
    ROW(12) Acc() &= uint8_t(m.Data); break;
    ROW(13) DirW<C>(m.ShortAddress, wrote) &= Acc(); break;
    ROW(14) DirW<C>(m.ShortAddress, wrote) &= uint8_t(m.Data); break;
    ROW(74) Acc() |= Reg(); break;
    ROW(75) Acc() |= Dir(m.ShortAddress); break;
    ROW(76) Acc() |= Ind<C>(); break;
    ROW(77) Acc() |= uint8_t(m.Data); break;
    ROW(78) DirW<C>(m.ShortAddress, wrote) |= Acc(); break;
    ROW(79) DirW<C>(m.ShortAddress, wrote) |= uint8_t(m.Data); break;
    ROW(100) Acc() ^= Reg(); break;
    ROW(101) Acc() ^= Dir(m.ShortAddress); break;
    ROW(102) Acc() ^= Ind<C>(); break;
    ROW(103) Acc() ^= uint8_t(m.Data); break;
    ROW(104) DirW<C>(m.ShortAddress, wrote) ^= Acc(); break;
    ROW(105) DirW<C>(m.ShortAddress, wrote) ^= uint8_t(m.Data); break;
    ROW(21) Acc() = 0; break;
    ROW(24) Acc() = uint8_t(0xFF - Acc()); break;
    ROW(86) Acc() = uint8_t(Acc() << 1 | Acc() >> 7); break;  // RL A
    ROW(87) {  // RLC A
      unsigned a = Acc();
      Acc() = uint8_t(a << 1 | Cy());
      SetCy(a & 0x80);
      break;
    }
    ROW(88) Acc() = uint8_t(Acc() >> 1 | Acc() << 7); break;  // RR A
    ROW(89) {  // RRC A
      unsigned a = Acc();
      Acc() = uint8_t(a >> 1 | Cy() << 7);
      SetCy(a & 1);
      break;
    }
    ROW(96) Acc() = uint8_t(Acc() << 4 | Acc() >> 4); break;  // SWAP A

    // ---- data transfer
    ROW(48) Acc() = Reg(); break;
    ROW(49) Acc() = ReadDirectReceiving<C>(m.ShortAddress); break;
    ROW(50) Acc() = Ind<C>(); break;
    ROW(51) Acc() = uint8_t(m.Data); break;
    ROW(52) Reg() = Acc(); break;
    ROW(53) Reg() = ReadDirectReceiving<C>(m.ShortAddress); break;
    ROW(54) Reg() = uint8_t(m.Data); break;
    ROW(55) DirW<C>(m.ShortAddress, wrote) = Acc(); break;
    ROW(56) DirW<C>(m.ShortAddress, wrote) = Reg(); break;
    ROW(57) DirW<C>(m.ShortAddress, wrote) = Dir(m.ShortAddress1); break;
    ROW(58) DirW<C>(m.ShortAddress, wrote) = Ind<C>(); break;
    ROW(59) DirW<C>(m.ShortAddress, wrote) = uint8_t(m.Data); break;
    ROW(60) IndW<C>(wrote) = Acc(); break;
    ROW(61) IndW<C>(wrote) = ReadDirectReceiving<C>(m.ShortAddress); break;
    ROW(62) IndW<C>(wrote) = uint8_t(m.Data); break;
    ROW(65)  // MOV DPTR,#d
      iram()[SFR_DPL] = uint8_t(m.Data & 0xFF);
      iram()[SFR_DPH] = uint8_t((m.Data >> 8) & 0xFF);
      break;
    ROW(66) Acc() = AreaRead<C>(AREA_ROM, (Dptr() + Acc()) & 0xFFFF); break;
    ROW(67) Acc() = AreaRead<C>(AREA_ROM, (pc + Acc()) & 0xFFFF); break;
    ROW(68) Acc() = MovxRi<C>(); break;
    ROW(69) Acc() = AreaRead<C>(AREA_XRAM, Dptr()); break;
    ROW(70) WroteXram(wrote); MovxRi<C>() = Acc(); break;
    ROW(71) WroteXram(wrote); AreaWrite<C>(AREA_XRAM, Dptr(), Acc()); break;
    ROW(97) {  // XCH A,Ri
      uint8_t t = Reg();
      Reg() = Acc();
      Acc() = t;
      break;
    }
    ROW(98) {  // XCH A,@Ri
      uint8_t t = Ind<C>();
      IndW<C>(wrote) = Acc();
      Acc() = t;
      break;
    }
    ROW(110) {  // XCH A,a
      uint8_t t = Dir(m.ShortAddress);
      DirW<C>(m.ShortAddress, wrote) = Acc();
      Acc() = t;
      break;
    }
    ROW(99) {  // XCHD A,@Ri
      uint8_t a = Acc(), x = Ind<C>();
      IndW<C>(wrote) = uint8_t((x & 0xF0) | (a & 0x0F));
      Acc() = uint8_t((a & 0xF0) | (x & 0x0F));
      break;
    }
    ROW(83) {  // PUSH a: the byte is read after SP has moved
      Sp() = uint8_t(Sp() + 1);
      StackW<C>(Sp(), wrote) = Dir(m.ShortAddress);
      break;
    }
    ROW(82) {  // POP a: the byte is written before SP moves, or after
      uint8_t v = Stack<C>(Sp());
      if constexpr (C.pop_moves_sp_first) {
        Sp() = uint8_t(Sp() - 1);
        DirW<C>(m.ShortAddress, wrote) = v;
      } else {
        DirW<C>(m.ShortAddress, wrote) = v;
        Sp() = uint8_t(Sp() - 1);
      }
      break;
    }

    // ---- bits
    ROW(22) SetCy(0); break;
    ROW(90) SetCy(1); break;
    ROW(25) SetCy(!Cy()); break;
    ROW(23) BitByteW<C>(wrote) = uint8_t(BitByte() & ~BitMask()); break;
    ROW(91) BitByteW<C>(wrote) = uint8_t(BitByte() | BitMask()); break;
    ROW(26) BitByteW<C>(wrote) = uint8_t(BitByte() ^ BitMask()); break;
    ROW(63) SetCy(Bit()); break;
    ROW(64)
      if (Cy()) BitByteW<C>(wrote) = uint8_t(BitByte() | BitMask());
      else BitByteW<C>(wrote) = uint8_t(BitByte() & ~BitMask());
      break;
    ROW(15) SetCy(Cy() & Bit()); break;
    ROW(16) SetCy(Cy() & !Bit()); break;
    ROW(80) SetCy(Cy() | Bit()); break;
    ROW(81) SetCy(Cy() | !Bit()); break;

    ROW(73)  // NOP
      break;
    default:  // DB, and anything that is no instruction
      break;
  }
#undef ROW
}

template <const Chip& C = kBoardChip>
[[gnu::always_inline]] inline void Execute(int index) {
  unsigned wrote = 0;  // go() looks after every instruction
  ExecuteRow<C, false>(m.PC, index, 0, 0, 0, 0, wrote);
}

#include "core/hooks.h"
#include "core/interrupt_fast.h"

// What follows every instruction: the board's output pass, then the
// interrupt check.
inline bool OutputPassDue() { return DrawOutputHook && WatchedByteChanged(); }
inline void AfterInstruction() {
  if (OutputPassDue()) DrawOutputHook(0);
  CheckInterruptFast();
}
