// What an instruction, or the hardware call of an interrupt, writes: the
// bytes by their place in the memory spaces of the data sheet, worked out
// from the machine as it is, before the instruction runs (nothing is run or
// changed). A debugger that stops on writes asks this around each step.
#pragma once

#include <cstdint>

// The spaces written, as the data sheet names them.
//  - Data: a direct address (internal RAM 00-7F, the SFRs 80-FF). The
//    registers R0-R7 (00-1F by the bank), the byte that holds a bit, and
//    A, B, PSW, SP, DPL and DPH are direct addresses too.
//  - Idata: internal RAM as @Ri and the stack reach it (00-FF; 80-FF is the
//    upper RAM of the 8052, apart from the SFRs). Only on a chip with
//    internal indirect RAM; on the board chip @Ri reaches external RAM and
//    the stack is the direct address SP.
//  - Xdata: external RAM (MOVX, and @Ri on the board chip).
enum class WriteSpace : uint8_t { Data, Idata, Xdata };

struct WrittenByte {
  WriteSpace space;
  uint16_t addr;
  uint8_t bits;  // the bits written: FF a whole byte; a bit instruction's bit; PSW's flags
};

struct Writes {
  static constexpr int kMax = 6;
  WrittenByte at[kMax];
  int n = 0;
};

// The bytes the instruction at `pc` writes when it runs next, on the chip
// in force: its destination operand (a direct address, a register of the
// bank, @Ri, @DPTR, a bit's byte, A, B, C, DPTR), the flags of PSW it sets
// (CY, AC, OV as the data sheet's table of flags has them; the parity flag,
// which follows A by itself, is not a write), and the stack and SP of PUSH,
// POP, ACALL, LCALL, RET and RETI. JBC writes only when its bit is set. A
// byte appears once, with all the bits written of it.
Writes InstructionWrites(unsigned pc);

// How many hardware calls of interrupts a step took, from the interrupt
// level (m.IntLevel) before and after it and the row it ran: a call raises
// the level, RETI lowers it first. The board chip may take two in one step
// (a low-priority call, then a high-priority one over it).
unsigned InterruptCallsIn(int row, int level_before, int level_after);
// The bytes that `calls` hardware calls wrote, with SP as they left it: each
// pushes its return address, low byte first, on the stack; and SP.
Writes InterruptCallWrites(unsigned calls);

// Where a byte of a space lies in the machine: area 0 (m.RAM[AREA_IRAM],
// the upper idata at 0x100 + address on the 8052) or external RAM, on the
// chip in force. Two places name one byte when they are equal.
struct BytePlace {
  int area;
  unsigned index;
  bool operator==(const BytePlace&) const = default;
};
BytePlace PlaceOf(WriteSpace s, unsigned addr);
