// The chip the core simulates, as data: memory sizes, where @Ri and the
// stack go, which flags follow the accumulator, which peripherals exist and
// how long instructions take. Two descriptions exist: the board chip (the
// default, the memory model the board lab is built on) and the 8052 as its
// data sheet has it. The executor and the step are instantiated once per
// description; the choice is made when a chip is selected, not per
// instruction.
#pragma once

#include <cstdint>

// One interrupt source of the data sheet's interrupt system: its request
// flags (the bits `flag_mask` of the SFR at `flag_sfr`; either one
// requests), its enable and priority bits (IE and IP masks), its vector,
// and whether vectoring clears the flags.
struct IrqSource {
  uint8_t flag_sfr;
  uint8_t flag_mask;
  uint8_t ie_mask;
  uint8_t ip_mask;
  uint16_t vector;
  bool cleared_when_vectored;
};

// An instruction time that differs from the instruction table's.
struct RowTime {
  int8_t row;  // -1 ends the list
  uint8_t time;
};

struct Chip {
  // Bytes of each memory area (program memory, external RAM, area 0):
  // addresses from here up read 0 and drop writes.
  unsigned area_size;
  // What program memory holds where nothing was written since the reset:
  // 00 on the board chip, FF on the 8052, as an erased EPROM reads (a
  // program that runs off its end meets MOV R7,A).
  uint8_t erased_code;
  // @Ri and the stack reach internal RAM, whose upper 128 bytes (80-FF) are
  // apart from the SFRs (kept at area 0 address 0x100 + the address); else
  // @Ri reaches external RAM and the stack the area 0 byte at SP.
  bool internal_indirect;
  // MOVX @Ri takes the high address byte from P2; else it is 0.
  bool movx_page_from_p2;
  // The parity flag P follows the accumulator after every instruction.
  bool parity;
  // AJMP/ACALL jump within the 2 KB page of the next instruction; else to
  // the 11-bit field itself.
  bool jump_in_page;
  // POP decrements SP before it writes its byte (POP SP keeps the popped
  // value); else it writes first.
  bool pop_moves_sp_first;
  // Steps taken from the pre-decoded list add to the clock too.
  bool clock_on_predecoded;
  // The data sheet's interrupt system, timers 0, 1 and 2, serial port and
  // port pins as INT0/INT1/T0/T1/T2EX; else the board's own interrupt check
  // and timer routine (keyboard inputs, no timer interrupt), with the
  // board's output pass transmitting serial bytes.
  bool datasheet_peripherals;
  // Interrupt sources in the data sheet's polling order.
  const IrqSource* sources;
  int source_count;
  // Machine cycles (12 clock units each) of the hardware call that vectors
  // an interrupt: the clock and the timers move on by them.
  unsigned vector_cycles;
  // Instruction times that differ from the instruction table.
  const RowTime* times;
  // G's end address when none is typed.
  unsigned go_default_end;
  // Ports read FF after a reset (the pin latches); else 0.
  bool ports_reset_high;
  // A byte from the serial line is taken while RI is clear and SCON's bits
  // under rx_scon_mask equal rx_scon_value (the board chip: mode 1 with SM2
  // clear; the 8052: REN set, in any mode).
  uint8_t rx_scon_mask, rx_scon_value;
};

// The data sheet's interrupt sources of the 8052, in its polling order:
// IE0, TF0, IE1, TF1, RI/TI, TF2/EXF2. TCON is 0x88, SCON 0x98, T2CON 0xC8.
inline constexpr IrqSource kSources8052[] = {
    {0x88, 0x02, 0x01, 0x01, 0x0003, true},   // external 0 (a level input still low raises it again)
    {0x88, 0x20, 0x02, 0x02, 0x000B, true},   // timer 0
    {0x88, 0x08, 0x04, 0x04, 0x0013, true},   // external 1
    {0x88, 0x80, 0x08, 0x08, 0x001B, true},   // timer 1
    {0x98, 0x03, 0x10, 0x10, 0x0023, false},  // serial port: RI or TI
    {0xC8, 0xC0, 0x20, 0x20, 0x002B, false},  // timer 2: TF2 or EXF2
};

// The data sheet's times of the four rows whose table time differs:
// MOV a,Ri and MOV @Ri,a take two cycles, SJMP two, ADD A,#d one.
inline constexpr RowTime kTimes8052[] = {{56, 24}, {61, 24}, {92, 24}, {106, 12}, {-1, 0}};
inline constexpr RowTime kNoTimes[] = {{-1, 0}};

// The board chip: 0x2FFF bytes an area, program memory of 00s, @Ri in
// external RAM, no parity, the table's times.
inline constexpr Chip kBoardChip{
    .area_size = 0x2FFF,
    .erased_code = 0x00,
    .internal_indirect = false,
    .movx_page_from_p2 = false,
    .parity = false,
    .jump_in_page = false,
    .pop_moves_sp_first = false,
    .clock_on_predecoded = false,
    .datasheet_peripherals = false,
    .sources = nullptr,
    .source_count = 0,
    .vector_cycles = 0,
    .times = kNoTimes,
    .go_default_end = 0x1FFF,
    .ports_reset_high = false,
    .rx_scon_mask = 0xE0,
    .rx_scon_value = 0x40,
};

// The 8052 of the data sheet: 64 KB of program memory (erased: FF) and
// external RAM, 256 bytes of internal RAM.
inline constexpr Chip kChip8052{
    .area_size = 0x10000,
    .erased_code = 0xFF,
    .internal_indirect = true,
    .movx_page_from_p2 = true,
    .parity = true,
    .jump_in_page = true,
    .pop_moves_sp_first = true,
    .clock_on_predecoded = true,
    .datasheet_peripherals = true,
    .sources = kSources8052,
    .source_count = 6,
    // The data sheet's two (s51 counts one: see StandardChip).
    .vector_cycles = 2,
    .times = kTimes8052,
    .go_default_end = 0xFFFF,
    .ports_reset_high = true,
    .rx_scon_mask = 0x10,
    .rx_scon_value = 0x10,
};

// The address an AJMP/ACALL with the 11-bit field `field` jumps to on chip
// `c` when the next instruction is at `next`: within the 2 KB page of `next`
// where the chip says, else the field itself.
constexpr unsigned PageJumpTarget(const Chip& c, unsigned next, unsigned field) {
  return c.jump_in_page ? (next & 0xF800) | (field & 0x07FF) : field;
}

// The chip in force; kBoardChip until SelectChip (step.h) selects another.
extern const Chip* CurrentChip;
inline bool ChipIs8052() { return CurrentChip->datasheet_peripherals; }

// The description --standard selects: kChip8052. A test build of the program
// puts here a copy that differs in vector_cycles alone (s51 gives the
// interrupt's hardware call one machine cycle where the data sheet gives
// two), so that its runs can be compared with s51 cycle for cycle. Copies run
// the 8052's executor: they may differ from it only in what the core reads
// at run time (vector_cycles, times, go_default_end).
extern const Chip* StandardChip;
