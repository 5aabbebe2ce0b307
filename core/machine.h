// State of the simulated 8051: memory areas, program counter, clock, operand
// registers, name tables, breakpoints, interrupt level and device positions.
// There is exactly one instance (`m`); ResetMachine() puts it back to the
// values the program starts with.
#pragma once

#include <cstdint>

#include "core/chip.h"

// Bytes per memory area of the board chip (0x0000..0x2FFE); the chip in
// force says how many an area has (CurrentChip->area_size).
constexpr int AREA_SIZE = 0x2FFF;
// Bytes kept per area: room for the largest chip's 64 KB.
constexpr int AREA_STORAGE = 0x10000;
constexpr int ROMSIZE = 0x2FFF;
constexpr int RAMSIZE = 0x2FFF;
constexpr int IRAMSIZE = 255;

// Area numbers.
constexpr int AREA_IRAM = 0;
constexpr int AREA_XRAM = 1;
constexpr int AREA_ROM = 2;

// SFR addresses in area 0.
enum : unsigned {
  SFR_P0 = 0x80, SFR_SP = 0x81, SFR_DPL = 0x82, SFR_DPH = 0x83, SFR_PCON = 0x87,
  SFR_TCON = 0x88, SFR_TMOD = 0x89, SFR_TL0 = 0x8A, SFR_TL1 = 0x8B,
  SFR_TH0 = 0x8C, SFR_TH1 = 0x8D, SFR_P1 = 0x90, SFR_SCON = 0x98,
  SFR_SBUF = 0x99, SFR_P2 = 0xA0, SFR_IE = 0xA8, SFR_P3 = 0xB0, SFR_IP = 0xB8,
  SFR_T2CON = 0xC8, SFR_PSW = 0xD0, SFR_ACC = 0xE0, SFR_B = 0xF0
};

// PSW bits.
enum : uint8_t { PSW_CY = 0x80, PSW_AC = 0x40, PSW_F0 = 0x20, PSW_RS1 = 0x10,
                 PSW_RS0 = 0x08, PSW_OV = 0x04, PSW_P = 0x01 };

struct IRAMPOS {
  char name[10];
  int pos;
  int direct;
};

struct BITADDRESS {
  char name[20];
  int pos;
};

extern const IRAMPOS IRampos[27];      // 26 named rows and an empty end row
extern const BITADDRESS BitAddress[45];  // 44 named rows and an empty end row

// One pre-decoded instruction (see step.h).
struct COMPILEDATA {
  int pc;
  int shortaddress;
  int shortaddress1;
  int shortaddress2;
  int longaddress;
  int data;
  int bite;
  int index;
  int ri;
  int bank;
  COMPILEDATA* next;
};

struct Machine {
  uint8_t RAM[3][AREA_STORAGE];

  unsigned PC;   // 16-bit
  double CLOCK;

  // Operand registers: one decoded instruction on its way to the executor.
  unsigned ShortAddress;
  unsigned ShortAddress1;
  unsigned ShortAddress2;
  unsigned LongAddress;
  unsigned Data;
  int Bite;
  int Ri;
  int BANK;
  int Carry;

  // Pre-decoded list.
  int CompileFlag;
  COMPILEDATA* CompileData0;

  int BreakPoint1, BreakPoint2, BreakPoint3;  // -1: unset

  int IntLevel;
  // Hardware calls (interrupt vectorings) whose pushes took SP past FF (from
  // FF to 00), and the PC the last of them pushed: what the run commands'
  // stack check looks for across a step.
  unsigned StackWrapCalls;
  unsigned StackWrapPc;
  int SbufData;
  unsigned NUM1;

  // Device positions: element 0 the area (negative while closed), then addresses.
  int Dot16Pos[4];
  int Dip0Pos[2];
  int Dip1Pos[2];
  int KeybPos[2];
  int Seg0Pos[2];
  int Seg1Pos[2];
  int Seg138Pos[2];
  int Dot5Pos[3];
  int LED0Pos[2];
  int LED1Pos[2];
  int SerialPos[2];

  // Timer routine state.
  int Counter0, Counter1;
  int TC0, TC1;
  unsigned Cycle0, Cycle1;
  // The event key the timer routine counted last, known by the number of
  // keys taken from the queue before it (KeysTakenHook), so that a key that
  // stays waiting is counted once.
  int KeyCounted;
  unsigned CountedKeyTaken;

  // Work a run leaves for later (core/schedule.h): how many more machine
  // cycles the timers (and on the 8052 the serial port) can be left before
  // something other than counting would happen (0: every instruction gives
  // its cycles at once), and the span of the deferral: DeferLeft and the
  // cycles not yet given (DeferredCycles()). On the board chip also the
  // most cycles one instruction may defer.
  unsigned DeferLeft;
  unsigned DeferSpan;
  unsigned DeferTicks;

  // The data sheet's peripherals (chips with datasheet_peripherals).
  struct Peripherals {
    bool hold;            // no interrupt after this instruction (RETI, a write to IE or IP)
    uint8_t p1, p3;       // the port bytes as last seen: edges of T2, T2EX, INT0, INT1, T0, T1
    // The interrupt flags of TCON, SCON and T2CON that the last machine cycle
    // of the instruction just run raised: its interrupt check does not see
    // them yet, the next instruction's does.
    uint8_t late_tcon, late_scon, late_t2con;
    bool ticked_early;    // the timers moved on before this instruction (JB, JNB, JBC)
    // The last interrupt check polled and found nothing to take, with no flag
    // late, or was not due (EA clear, no request flag up): while the timers'
    // cycles are deferred (nothing changes a flag, IE, IP or the level
    // without ending the deferral or holding), so would the next.
    bool polled_none;
    // The deferral under way began with the peripherals idle
    // (PeripheralsIdle): while it lasts (m.DeferLeft not 0) they stay so,
    // since whatever could make them busy ends it or looks again.
    bool idle_deferral;
    int tx_bits;          // bits of the byte being sent still to go; 0 when none
    unsigned tx_clock;    // clock units or baud-clock ticks towards the next bit
    unsigned baud_ticks;  // timer overflows towards the next bit time (modes 1 and 3)
    // SBUF is two registers: what a read gives is the receive buffer (kept in
    // the SFR byte itself), what a write gives goes to the transmitter.
    uint8_t rx_byte;      // the receive buffer
    uint8_t tx_byte;      // the byte being sent
  } dev;
};

extern Machine m;

// The deferral's bookkeeping (core/schedule.h): the cycles not yet given to
// the peripherals; a new span of `cycles` with none of them; the end of the
// span, those cycles kept for the catch-up.
inline unsigned DeferredCycles() { return m.DeferSpan - m.DeferLeft; }
inline void StartDeferral(unsigned cycles) { m.DeferSpan = m.DeferLeft = cycles; }
inline void EndDeferral() {
  m.DeferSpan -= m.DeferLeft;
  m.DeferLeft = 0;
}

// Puts a pre-decoded instruction's operands into the operand registers.
inline void LoadOperands(const COMPILEDATA& n) {
  m.ShortAddress = unsigned(n.shortaddress);
  m.ShortAddress1 = unsigned(n.shortaddress1);
  m.ShortAddress2 = unsigned(n.shortaddress2);
  m.LongAddress = unsigned(n.longaddress);
  m.Data = unsigned(n.data);
  m.Bite = n.bite;
  m.Ri = n.ri;
  m.BANK = n.bank;
}

// Puts the whole machine back to its start values (all memory zero but
// program memory, which holds the chip's erased byte; SP 0; the graphics
// start sets SP to 7). Frees the pre-decoded list.
void ResetMachine();
// How ResetMachine frees the pre-decoded list and forgets the address index
// kept beside it: the stepping code, which owns both, sets this before
// main() runs (null where it is not linked in, and so no list is built).
extern void (*FreePredecodedList)();
// What a reset does beyond the console's register list on the chip in force:
// on the 8052 the ports read FF, timer 2 and the interrupt and serial state
// start over. Nothing on the board chip.
void ResetChipRegisters();

inline void Setbite(uint8_t& byte, int num) { byte = uint8_t(byte | (1u << num)); }
inline void Clrbite(uint8_t& byte, int num) { byte = uint8_t(byte & (0xFFu - (1u << num))); }

// The one accessor for addresses that may lie outside an area: addresses from
// the chip's area size up (0x2FFF on the board chip) and areas outside 0..2
// read 0 and drop writes.
inline bool InArea(int area, unsigned addr) {
  return unsigned(area) <= 2u && addr < CurrentChip->area_size;
}
inline uint8_t MemRead(int area, unsigned addr) { return InArea(area, addr) ? m.RAM[area][addr] : 0; }
inline void MemWrite(int area, unsigned addr, uint8_t v) {
  if (InArea(area, addr)) m.RAM[area][addr] = v;
}
// Pointer to a byte, or nullptr when the address names no byte.
inline uint8_t* MemPtr(int area, unsigned addr) { return InArea(area, addr) ? &m.RAM[area][addr] : nullptr; }
// Bytes of program memory of the chip in force.
inline unsigned RomSize() { return CurrentChip->area_size; }

// Where internal RAM address a lies in area 0 when reached indirectly on a
// chip with internal_indirect: 00-7F as themselves, 80-FF at 0x180-0x1FF
// (apart from the SFRs at 80-FF).
inline unsigned IndirectAt(unsigned a) { return (a & 0xFF) | ((a & 0x80) << 1); }

// The direct address of the byte that holds bit address `bit` (00-FF): bits
// 00-7F lie in the bytes 20-2F, bits 80-FF in the SFRs whose address is a
// multiple of 8; the bit within it is bit & 7.
constexpr unsigned BitByteAddress(unsigned bit) { return bit < 0x80 ? 0x20 + bit / 8 : bit & 0xF8; }

// The register bank that PSW's RS1 and RS0 select (0-3): R0-R7 are the
// internal RAM bytes from 8 times it.
constexpr int RegisterBankOf(uint8_t psw) { return (psw >> 3) & 3; }

// Convenience for area 0 bytes (addresses 0..0xFF).
inline uint8_t& IRAM(unsigned a) { return m.RAM[0][a & 0xFF]; }
