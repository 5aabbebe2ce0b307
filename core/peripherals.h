// The data sheet's peripherals, for chips with datasheet_peripherals: the
// interrupt system of the chip's source table (two priority levels, polling
// order, IT0/IT1 edge or level), timers 0 and 1 in modes 0 to 3, timer 2
// (auto-reload, capture, baud-rate clock), the serial port in its four
// modes, and the port pins that are also INT0, INT1, T0, T1, T2 and T2EX.
#pragma once

#include <cstdint>

#include "core/chip.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "core/table.h"

// The parity flag P from the accumulator (chips with `parity`).
[[gnu::always_inline]] inline void UpdateParity() {
  uint8_t* r = m.RAM[AREA_IRAM];
  r[SFR_PSW] = uint8_t((r[SFR_PSW] & ~PSW_P) | unsigned(__builtin_parity(r[SFR_ACC])));
}

// Which direct byte a row writes: the operand register that holds its
// address (a write to IE or IP holds interrupts off for one instruction; a
// write to SBUF sends the byte).
enum : uint8_t { WRITES_NONE, WRITES_A, WRITES_E, WRITES_BIT };
inline constexpr uint8_t kRowWrites[NUM_COMMANDS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0
    0, 0, 0, 1, 1, 0, 0, 0, 0, 0,  // 10: ANL a,A  ANL a,#d
    0, 0, 0, 3, 0, 0, 3, 0, 0, 0,  // 20: CLR b  CPL b
    1, 0, 0, 0, 2, 0, 0, 0, 0, 3,  // 30: DEC a  DJNZ e,p  JBC b,p
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 40
    0, 0, 0, 0, 0, 1, 1, 1, 1, 1,  // 50: MOV a,...
    0, 0, 0, 0, 3, 0, 0, 0, 0, 0,  // 60: MOV b,C
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1,  // 70: ORL a,A  ORL a,#d
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // 80: POP a
    0, 3, 0, 0, 0, 0, 0, 0, 0, 0,  // 90: SETB b
    0, 0, 0, 0, 1, 1, 0, 0, 1, 0,  // 100: XRL a,A  XRL a,#d  INC a
    1, 0,                          // 110: XCH A,a
};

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
// The interrupt check that ends every instruction.
void PeripheralsCheck();

// The same in two parts: pins, and the timers and a serial port clocked by
// them for the first cycle; then the other cycles.
void PeripheralsTickFirst();
void PeripheralsTickAfter(unsigned cycles);

// True when a tick would change nothing: no timer runs, no byte is on its
// way, the pins are as last seen and no INT input is held low in level mode.
[[gnu::always_inline]] inline bool PeripheralsIdle() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  const uint8_t p3 = r[SFR_P3], tcon = r[SFR_TCON];
  const bool int0_low = !(p3 & 0x04) && !(tcon & 0x01), int1_low = !(p3 & 0x08) && !(tcon & 0x04);
  return !(tcon & 0x50) && !(r[SFR_T2CON] & 0x04) && !m.dev.tx_bits && p3 == m.dev.p3 &&
         r[SFR_P1] == m.dev.p1 && !int0_low && !int1_low;
}

// JB, JNB and JBC read their bit after the first of their two cycles, when
// the timers (and the serial port's baud clock) have moved on by one, as s51
// has it: that cycle runs before such a row.
[[gnu::always_inline]] inline bool ReadsBitLate(int row) { return row == 38 || row == 39 || row == 42; }
[[gnu::always_inline]] inline void PeripheralsBefore(int row) {
  m.dev.ticked_early = ReadsBitLate(row) && !PeripheralsIdle();
  if (m.dev.ticked_early) PeripheralsTickFirst();
}

// What follows every instruction on such a chip: the direct write the row
// made, the board's output pass, then timers, serial
// port and pins (the rest of them where PeripheralsBefore moved them on;
// nothing when they are idle) and interrupts.
[[gnu::always_inline]] inline void PeripheralsAfter(int row, unsigned cycles) {
  uint8_t* r = m.RAM[AREA_IRAM];
  bool send = false;
  if (unsigned(row) < unsigned(NUM_COMMANDS)) {
    unsigned a;
    switch (kRowWrites[row]) {
      case WRITES_A: a = m.ShortAddress & 0xFF; break;
      case WRITES_E: a = m.ShortAddress2 & 0xFF; break;
      case WRITES_BIT: a = m.ShortAddress1 & 0xFF; break;
      default: a = 0; break;
    }
    if (a == SFR_IE || a == SFR_IP) m.dev.hold = true;
    send = a == SFR_SBUF;
  }
  if (send) {
    m.dev.tx_byte = r[SFR_SBUF];
    r[SFR_SBUF] = m.dev.rx_byte;
  }
  if (DrawOutputHook && WatchedByteChanged()) DrawOutputHook(0);
  if (m.dev.ticked_early) {
    m.dev.ticked_early = false;
    PeripheralsTickAfter(cycles);
  } else if (send || !PeripheralsIdle()) {
    PeripheralsTick(cycles, send);
  } else {
    m.dev.late_tcon = m.dev.late_scon = m.dev.late_t2con = 0;
  }
  if (m.dev.hold || ((r[SFR_IE] & 0x80) && ((r[SFR_TCON] & 0xAA) || (r[SFR_SCON] & 0x03) ||
                                             (r[SFR_T2CON] & 0xC0))))
    PeripheralsCheck();
}
