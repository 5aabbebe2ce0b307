// Operand extraction straight from the instruction bytes, inline for the
// step's hot path. Each row's layout is read once from its code (decoder.cpp).
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "core/table.h"

enum : uint8_t { REG_NONE, REG_I3, REG_I1 };
enum : uint8_t { OP_NONE, OP_A, OP_C, OP_E, OP_D, OP_B, OP_P, OP_L, OP_D16, OP_L16, OP_L11 };

struct OperandLayout {
  uint8_t reg;    // register number in the first byte: 3 bits, 1 bit or none
  uint8_t bytes;  // instruction length
  uint8_t op[2];  // what the second and the third byte hold
};

extern OperandLayout RowLayout[NUM_COMMANDS];

inline void DecodeOperandByte(uint8_t kind, uint8_t b, uint8_t b0, uint8_t b2, unsigned pos,
                              unsigned len) {
  switch (kind) {
    case OP_A: m.ShortAddress = b; break;
    case OP_C: m.ShortAddress1 = b; break;
    case OP_E: m.ShortAddress2 = b; break;
    case OP_D: m.Data = b; break;
    case OP_B:
      m.ShortAddress1 = b < 0x80 ? 0x20u + b / 8u : b & 0xF8u;
      m.Bite = b & 7;
      break;
    case OP_P: m.ShortAddress = (pos + len + unsigned(int8_t(b))) & 0xFFFF; break;
    case OP_D16: m.Data = unsigned(b) << 8 | b2; break;
    case OP_L16: m.LongAddress = unsigned(b) << 8 | b2; break;
    case OP_L11: m.LongAddress = unsigned(b0 >> 5) << 8 | b; break;
    default: break;
  }
}

// Fills the operand registers of `row` (0..111) for the bytes at `pos`.
inline void DecodeOperandsFast(int row, unsigned pos) {
  const OperandLayout l = RowLayout[row];
  uint8_t b0, b1, b2;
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
  if (l.reg != REG_NONE) {
    m.BANK = (m.RAM[0][SFR_PSW] & 0x18) >> 3;
    m.Ri = (l.reg == REG_I3 ? (b0 & 7) : (b0 & 1)) + m.BANK * 8;
  }
  if (l.bytes > 1) DecodeOperandByte(l.op[0], b1, b0, b2, pos, l.bytes);
  if (l.bytes > 2) DecodeOperandByte(l.op[1], b2, b0, 0, pos, l.bytes);
}
