// The executor's instruction bodies, inline so that the stepper can run an
// instruction without a call per layer. go() (exec.cpp) wraps Execute with
// the steps that follow every instruction.
#pragma once

#include <cstdint>

#include "core/machine.h"

namespace exec_detail {

inline uint8_t* iram() { return m.RAM[AREA_IRAM]; }
inline uint8_t* xram() { return m.RAM[AREA_XRAM]; }

inline uint8_t& Acc() { return iram()[SFR_ACC]; }
inline uint8_t& Psw() { return iram()[SFR_PSW]; }
inline uint8_t& Sp() { return iram()[SFR_SP]; }
inline uint8_t& Reg() { return iram()[unsigned(m.Ri) & 0xFF]; }
inline uint8_t& Dir(unsigned a) { return iram()[a & 0xFF]; }
// @Ri: the byte of external RAM at the address the register holds.
inline uint8_t& Ind() { return xram()[Reg()]; }
inline unsigned Dptr() { return unsigned(iram()[SFR_DPH]) << 8 | iram()[SFR_DPL]; }
inline unsigned Cy() { return (Psw() & PSW_CY) ? 1u : 0u; }
inline void SetCy(unsigned c) { Psw() = uint8_t(c ? (Psw() | PSW_CY) : (Psw() & ~PSW_CY)); }
inline uint8_t& BitByte() { return iram()[m.ShortAddress1 & 0xFF]; }
inline unsigned BitMask() { return 1u << (unsigned(m.Bite) & 7); }
inline unsigned Bit() { return (BitByte() & BitMask()) ? 1u : 0u; }

inline void Push(uint8_t v) {
  Sp() = uint8_t(Sp() + 1);
  iram()[Sp()] = v;
}
inline uint8_t Pop() {
  uint8_t v = iram()[Sp()];
  Sp() = uint8_t(Sp() - 1);
  return v;
}
inline void PushPC() {
  Push(uint8_t(m.PC & 0xFF));
  Push(uint8_t((m.PC >> 8) & 0xFF));
}
inline void PopPC() {
  unsigned hi = Pop();
  unsigned lo = Pop();
  m.PC = hi << 8 | lo;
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

// The serial receive of MOV A,a / MOV Ri,a / MOV @Ri,a: a read of SBUF while
// receiving (REN or RI) with timer 1 in the baud-rate modes takes the byte
// waiting on the line.
inline uint8_t ReadDirectReceiving(unsigned a) {
  if ((a & 0xFF) == SFR_SBUF && (iram()[SFR_SCON] & 0x11) && (iram()[SFR_TMOD] & 0x20)) {
    uint8_t v = uint8_t(m.SbufData & 0xFF);
    m.SbufData = 0;
    return v;
  }
  return Dir(a);
}

inline void CJne(unsigned x, unsigned y) {
  SetCy(x < y);
  if (x != y) m.PC = m.ShortAddress;
}

}  // namespace exec_detail

// Carries out row `index` on the machine state (nothing for 111 or any
// index outside 0..110).
[[gnu::always_inline]] inline void Execute(int index) {
  using namespace exec_detail;
  switch (index) {
    // ---- calls and jumps
    case 0:  // ACALL l
    case 46:  // LCALL l
      PushPC();
      m.PC = m.LongAddress;
      break;
    case 8:   // AJMP l
    case 47:  // LJMP l
      m.PC = m.LongAddress;
      break;
    case 92:  // SJMP p
      m.PC = m.ShortAddress;
      break;
    case 41:  // JMP @A+DPTR
      m.PC = (Acc() + Dptr()) & 0xFFFF;
      break;
    case 45:  // JZ p
      if (Acc() == 0) m.PC = m.ShortAddress;
      break;
    case 44:  // JNZ p
      if (Acc() != 0) m.PC = m.ShortAddress;
      break;
    case 40:  // JC p
      if (Cy()) m.PC = m.ShortAddress;
      break;
    case 43:  // JNC p
      if (!Cy()) m.PC = m.ShortAddress;
      break;
    case 38:  // JB b,p
      if (Bit()) m.PC = m.ShortAddress;
      break;
    case 42:  // JNB b,p
      if (!Bit()) m.PC = m.ShortAddress;
      break;
    case 39:  // JBC b,p
      if (Bit()) {
        BitByte() = uint8_t(BitByte() & ~BitMask());
        m.PC = m.ShortAddress;
      }
      break;
    case 17: CJne(Acc(), Dir(m.ShortAddress2)); break;  // CJNE A,e,p
    case 18: CJne(Acc(), m.Data & 0xFF); break;           // CJNE A,#d,p
    case 19: CJne(Reg(), m.Data & 0xFF); break;           // CJNE Ri,#d,p
    case 20: CJne(Ind(), m.Data & 0xFF); break;           // CJNE @Ri,#d,p
    case 33: {  // DJNZ Ri,p
      uint8_t& r = Reg();
      r = uint8_t(r - 1);
      if (r != 0) m.PC = m.ShortAddress;
      break;
    }
    case 34: {  // DJNZ e,p
      uint8_t& r = Dir(m.ShortAddress2);
      r = uint8_t(r - 1);
      if (r != 0) m.PC = m.ShortAddress;
      break;
    }
    case 84:  // RET
      PopPC();
      break;
    case 85:  // RETI
      PopPC();
      if (m.IntLevel == 1 || m.IntLevel == 2) m.IntLevel = 0;
      else if (m.IntLevel > 2) m.IntLevel = 1;
      break;

    // ---- addition and subtraction
    case 1: Add(Reg(), 0); break;
    case 2: Add(Dir(m.ShortAddress), 0); break;
    case 3: Add(Ind(), 0); break;
    case 106: Add(m.Data & 0xFF, 0); break;
    case 4: Add(Reg(), Cy()); break;
    case 5: Add(Dir(m.ShortAddress), Cy()); break;
    case 6: Add(Ind(), Cy()); break;
    case 7: Add(m.Data & 0xFF, Cy()); break;
    case 93: Subb(Reg()); break;
    case 94: Subb(Dir(m.ShortAddress)); break;
    case 95: Subb(Ind()); break;
    case 109: Subb(m.Data & 0xFF); break;

    // ---- increment and decrement
    case 35: Acc() = uint8_t(Acc() + 1); break;
    case 36: Reg() = uint8_t(Reg() + 1); break;
    case 107: Ind() = uint8_t(Ind() + 1); break;
    case 108: Dir(m.ShortAddress) = uint8_t(Dir(m.ShortAddress) + 1); break;
    case 28: Acc() = uint8_t(Acc() - 1); break;
    case 29: Reg() = uint8_t(Reg() - 1); break;
    case 30: Dir(m.ShortAddress) = uint8_t(Dir(m.ShortAddress) - 1); break;
    case 31: Ind() = uint8_t(Ind() - 1); break;
    case 37: {  // INC DPTR
      unsigned d = (Dptr() + 1) & 0xFFFF;
      iram()[SFR_DPL] = uint8_t(d);
      iram()[SFR_DPH] = uint8_t(d >> 8);
      break;
    }

    // ---- multiply, divide, decimal adjust
    case 72: {  // MUL AB
      unsigned p = unsigned(Acc()) * iram()[SFR_B];
      Acc() = uint8_t(p);
      iram()[SFR_B] = uint8_t(p >> 8);
      Psw() = uint8_t((Psw() & ~(PSW_CY | PSW_OV)) | ((p >> 8) ? PSW_OV : 0));
      break;
    }
    case 32: {  // DIV AB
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
    case 27: {  // DA A: carries are added, never cleared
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
    case 9: Acc() &= Reg(); break;
    case 10: Acc() &= Dir(m.ShortAddress); break;
    case 11: Acc() &= Ind(); break;
    case 12: Acc() &= uint8_t(m.Data); break;
    case 13: Dir(m.ShortAddress) &= Acc(); break;
    case 14: Dir(m.ShortAddress) &= uint8_t(m.Data); break;
    case 74: Acc() |= Reg(); break;
    case 75: Acc() |= Dir(m.ShortAddress); break;
    case 76: Acc() |= Ind(); break;
    case 77: Acc() |= uint8_t(m.Data); break;
    case 78: Dir(m.ShortAddress) |= Acc(); break;
    case 79: Dir(m.ShortAddress) |= uint8_t(m.Data); break;
    case 100: Acc() ^= Reg(); break;
    case 101: Acc() ^= Dir(m.ShortAddress); break;
    case 102: Acc() ^= Ind(); break;
    case 103: Acc() ^= uint8_t(m.Data); break;
    case 104: Dir(m.ShortAddress) ^= Acc(); break;
    case 105: Dir(m.ShortAddress) ^= uint8_t(m.Data); break;
    case 21: Acc() = 0; break;
    case 24: Acc() = uint8_t(0xFF - Acc()); break;
    case 86: Acc() = uint8_t(Acc() << 1 | Acc() >> 7); break;  // RL A
    case 87: {  // RLC A
      unsigned a = Acc();
      Acc() = uint8_t(a << 1 | Cy());
      SetCy(a & 0x80);
      break;
    }
    case 88: Acc() = uint8_t(Acc() >> 1 | Acc() << 7); break;  // RR A
    case 89: {  // RRC A
      unsigned a = Acc();
      Acc() = uint8_t(a >> 1 | Cy() << 7);
      SetCy(a & 1);
      break;
    }
    case 96: Acc() = uint8_t(Acc() << 4 | Acc() >> 4); break;  // SWAP A

    // ---- data transfer
    case 48: Acc() = Reg(); break;
    case 49: Acc() = ReadDirectReceiving(m.ShortAddress); break;
    case 50: Acc() = Ind(); break;
    case 51: Acc() = uint8_t(m.Data); break;
    case 52: Reg() = Acc(); break;
    case 53: Reg() = ReadDirectReceiving(m.ShortAddress); break;
    case 54: Reg() = uint8_t(m.Data); break;
    case 55: Dir(m.ShortAddress) = Acc(); break;
    case 56: Dir(m.ShortAddress) = Reg(); break;
    case 57: Dir(m.ShortAddress) = Dir(m.ShortAddress1); break;
    case 58: Dir(m.ShortAddress) = Ind(); break;
    case 59: Dir(m.ShortAddress) = uint8_t(m.Data); break;
    case 60: Ind() = Acc(); break;
    case 61: Ind() = ReadDirectReceiving(m.ShortAddress); break;
    case 62: Ind() = uint8_t(m.Data); break;
    case 65:  // MOV DPTR,#d
      iram()[SFR_DPL] = uint8_t(m.Data & 0xFF);
      iram()[SFR_DPH] = uint8_t((m.Data >> 8) & 0xFF);
      break;
    case 66: Acc() = MemRead(AREA_ROM, (Dptr() + Acc()) & 0xFFFF); break;
    case 67: Acc() = MemRead(AREA_ROM, (m.PC + Acc()) & 0xFFFF); break;
    case 68: Acc() = Ind(); break;
    case 69: Acc() = MemRead(AREA_XRAM, Dptr()); break;
    case 70: Ind() = Acc(); break;
    case 71: MemWrite(AREA_XRAM, Dptr(), Acc()); break;
    case 97: {  // XCH A,Ri
      uint8_t t = Reg();
      Reg() = Acc();
      Acc() = t;
      break;
    }
    case 98: {  // XCH A,@Ri
      uint8_t t = Ind();
      Ind() = Acc();
      Acc() = t;
      break;
    }
    case 110: {  // XCH A,a
      uint8_t t = Dir(m.ShortAddress);
      Dir(m.ShortAddress) = Acc();
      Acc() = t;
      break;
    }
    case 99: {  // XCHD A,@Ri
      uint8_t a = Acc(), x = Ind();
      Ind() = uint8_t((x & 0xF0) | (a & 0x0F));
      Acc() = uint8_t((a & 0xF0) | (x & 0x0F));
      break;
    }
    case 83: {  // PUSH a: the byte is read after SP has moved
      Sp() = uint8_t(Sp() + 1);
      iram()[Sp()] = Dir(m.ShortAddress);
      break;
    }
    case 82: {  // POP a: the byte is written before SP moves
      uint8_t v = iram()[Sp()];
      Dir(m.ShortAddress) = v;
      Sp() = uint8_t(Sp() - 1);
      break;
    }

    // ---- bits
    case 22: SetCy(0); break;
    case 90: SetCy(1); break;
    case 25: SetCy(!Cy()); break;
    case 23: BitByte() = uint8_t(BitByte() & ~BitMask()); break;
    case 91: BitByte() = uint8_t(BitByte() | BitMask()); break;
    case 26: BitByte() = uint8_t(BitByte() ^ BitMask()); break;
    case 63: SetCy(Bit()); break;
    case 64:
      if (Cy()) BitByte() = uint8_t(BitByte() | BitMask());
      else BitByte() = uint8_t(BitByte() & ~BitMask());
      break;
    case 15: SetCy(Cy() & Bit()); break;
    case 16: SetCy(Cy() & !Bit()); break;
    case 80: SetCy(Cy() | Bit()); break;
    case 81: SetCy(Cy() | !Bit()); break;

    case 73:  // NOP
    default:  // DB, and anything that is no instruction
      break;
  }
}

#include "core/hooks.h"
#include "core/interrupt_fast.h"

// What follows every instruction: the board's output pass, then the
// interrupt check.
inline void AfterInstruction() {
  if (DrawOutputHook) DrawOutputHook(0);
  CheckInterruptFast();
}
