// Operand extraction straight from the instruction bytes, inline for the
// step's hot path: each row has an operand layout (kRowFormat, the shape of
// the letters in its code), and each opcode byte its row, length and time.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "core/table.h"

// Operand layouts of the rows: R3 a register number in the low three bits
// of the first byte (Rn), R1 in its low bit (@Ri); A, C, E direct
// addresses; D an immediate; B a bit address; P a relative target; L11 the
// page form of AJMP/ACALL; L16 and D16 two-byte values, high byte first.
enum OperandFormat : uint8_t {
  F_NONE, F_R3, F_R1, F_A, F_D, F_B, F_P, F_L11, F_L16, F_D16, F_AD, F_EP, F_DP, F_BP, F_CA,
  F_R3A, F_R1A, F_R3D, F_R1D, F_R3P, F_R3DP, F_R1DP,
  F_COUNT
};

// What the step needs of an opcode byte.
struct OpInfo {
  int8_t row;      // table row, -1 for the undefined opcode
  uint8_t len;     // bytes (1 for the undefined opcode)
  uint8_t fmt;     // OperandFormat of the row
  uint8_t ticks;   // time / 12, the timer ticks
  int time;        // clock units
};

// Operand layout of every row, in row order (DB last).
inline constexpr uint8_t kRowFormat[NUM_COMMANDS] = {
    F_L11,  F_R3,   F_A,    F_R1,   F_R3,  F_A,    F_R1,   F_D,    F_L11,  F_R3,   // 0
    F_A,    F_R1,   F_D,    F_A,    F_AD,  F_B,    F_B,    F_EP,   F_DP,   F_R3DP, // 10
    F_R1DP, F_NONE, F_NONE, F_B,    F_NONE, F_NONE, F_B,   F_NONE, F_NONE, F_R3,   // 20
    F_A,    F_R1,   F_NONE, F_R3P,  F_EP,  F_NONE, F_R3,   F_NONE, F_BP,   F_BP,   // 30
    F_P,    F_NONE, F_BP,   F_P,    F_P,   F_P,    F_L16,  F_L16,  F_R3,   F_A,    // 40
    F_R1,   F_D,    F_R3,   F_R3A,  F_R3D, F_A,    F_R3A,  F_CA,   F_R1A,  F_AD,   // 50
    F_R1,   F_R1A,  F_R1D,  F_B,    F_B,   F_D16,  F_NONE, F_NONE, F_R1,   F_NONE, // 60
    F_R1,   F_NONE, F_NONE, F_NONE, F_R3,  F_A,    F_R1,   F_D,    F_A,    F_AD,   // 70
    F_B,    F_B,    F_A,    F_A,    F_NONE, F_NONE, F_NONE, F_NONE, F_NONE, F_NONE, // 80
    F_NONE, F_B,    F_P,    F_R3,   F_A,   F_R1,   F_NONE, F_R3,   F_R1,   F_R1,   // 90
    F_R3,   F_A,    F_R1,   F_D,    F_A,   F_AD,   F_D,    F_R1,   F_A,    F_D,    // 100
    F_A,    F_NONE,                                                                 // 110
};

extern OpInfo OpTable[256];
// The same per row, and for the undefined opcode (row -1) at index 0:
// RowInfo[row + 1].
extern OpInfo RowInfo[NUM_COMMANDS + 1];

namespace decode_detail {

[[gnu::always_inline]] inline void Reg3(uint8_t b0) {
  m.BANK = RegisterBankOf(m.RAM[AREA_IRAM][SFR_PSW]);
  m.Ri = (b0 & 7) + m.BANK * 8;
}
[[gnu::always_inline]] inline void Reg1(uint8_t b0) {
  m.BANK = RegisterBankOf(m.RAM[AREA_IRAM][SFR_PSW]);
  m.Ri = (b0 & 1) + m.BANK * 8;
}
[[gnu::always_inline]] inline void BitAddr(uint8_t b) {
  m.ShortAddress1 = BitByteAddress(b);
  m.Bite = b & 7;
}
[[gnu::always_inline]] inline unsigned Rel(unsigned pos, unsigned len, uint8_t b) {
  return (pos + len + unsigned(int8_t(b))) & 0xFFFF;
}

}  // namespace decode_detail

// Fills the operand registers of a row of format `fmt` for the bytes at
// `pos` (all in ROM).
[[gnu::always_inline]] inline void DecodeFormat(unsigned fmt, unsigned pos, uint8_t b0, uint8_t b1,
                                                uint8_t b2) {
  using namespace decode_detail;
  switch (fmt) {
    case F_R3: Reg3(b0); break;
    case F_R1: Reg1(b0); break;
    case F_A: m.ShortAddress = b1; break;
    case F_D: m.Data = b1; break;
    case F_B: BitAddr(b1); break;
    case F_P: m.ShortAddress = Rel(pos, 2, b1); break;
    case F_L11: m.LongAddress = unsigned(b0 >> 5) << 8 | b1; break;
    case F_L16: m.LongAddress = unsigned(b1) << 8 | b2; break;
    case F_D16: m.Data = unsigned(b1) << 8 | b2; break;
    case F_AD: m.ShortAddress = b1; m.Data = b2; break;
    case F_EP: m.ShortAddress2 = b1; m.ShortAddress = Rel(pos, 3, b2); break;
    case F_DP: m.Data = b1; m.ShortAddress = Rel(pos, 3, b2); break;
    case F_BP: BitAddr(b1); m.ShortAddress = Rel(pos, 3, b2); break;
    case F_CA: m.ShortAddress1 = b1; m.ShortAddress = b2; break;
    case F_R3A: Reg3(b0); m.ShortAddress = b1; break;
    case F_R1A: Reg1(b0); m.ShortAddress = b1; break;
    case F_R3D: Reg3(b0); m.Data = b1; break;
    case F_R1D: Reg1(b0); m.Data = b1; break;
    case F_R3P: Reg3(b0); m.ShortAddress = Rel(pos, 2, b1); break;
    case F_R3DP: Reg3(b0); m.Data = b1; m.ShortAddress = Rel(pos, 3, b2); break;
    case F_R1DP: Reg1(b0); m.Data = b1; m.ShortAddress = Rel(pos, 3, b2); break;
    default: break;
  }
}

// Reads the three bytes at pos; those past ROM read 0.
[[gnu::always_inline]] inline void FetchBytes(unsigned pos, uint8_t& b0, uint8_t& b1, uint8_t& b2) {
  if (pos < unsigned(AREA_SIZE) - 2) {
    const uint8_t* rom = m.RAM[AREA_ROM] + pos;
    b0 = rom[0];
    b1 = rom[1];
    b2 = rom[2];
  } else {
    b0 = MemRead(AREA_ROM, pos);
    b1 = MemRead(AREA_ROM, pos + 1);
    b2 = MemRead(AREA_ROM, pos + 2);
  }
}
