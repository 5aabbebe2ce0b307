// The bytes an instruction or an interrupt's hardware call writes
// (core/writes.h), against the destinations the Intel MCS-51 instruction set
// gives each instruction, the flags its table of flag-setting instructions
// lists, and the stack operations of PUSH, the calls and the hardware call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/chip.h"
#include "core/table.h"
#include "core/writes.h"
#include "core_util.h"

namespace {

using WS = WriteSpace;

struct Expect {
  WS space;
  unsigned addr;
  unsigned bits = 0xFF;
};

std::string Text(WS s, unsigned addr, unsigned bits) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %04X/%02X", s == WS::Data ? "data" : s == WS::Idata ? "idata" : "xdata", addr,
                bits);
  return buf;
}

std::vector<std::string> Sorted(const Writes& w) {
  std::vector<std::string> out;
  for (int i = 0; i < w.n; ++i) out.push_back(Text(w.at[i].space, w.at[i].addr, w.at[i].bits));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Sorted(const std::vector<Expect>& e) {
  std::vector<std::string> out;
  for (const Expect& x : e) out.push_back(Text(x.space, x.addr, x.bits));
  std::sort(out.begin(), out.end());
  return out;
}

struct Case {
  const char* text;
  std::vector<int> bytes;
  std::vector<Expect> writes;
  int dph = -1;  // DPH other than Prepare's
};

// The machine the cases run on: bank 1 (R0 = 08 holds 90, R1 = 09 holds 35,
// R5 = 0D, R7 = 0F), SP 2F, DPTR 1234, P2 56, bit 20.0 set.
void Prepare() {
  PSW() = 0x08;
  I(0x08) = 0x90;
  I(0x09) = 0x35;
  SP() = 0x2F;
  I(SFR_DPH) = 0x12;
  I(SFR_DPL) = 0x34;
  I(SFR_P2) = 0x56;
  I(0x20) = 0x01;
}

constexpr unsigned kCy = 0x80, kFlags = 0xC4, kCyOv = 0x84;
constexpr WS D = WS::Data, Id = WS::Idata, X = WS::Xdata;

// The 8052 of the data sheet: @Ri and the stack in internal RAM 00-FF,
// MOVX @Ri paged by P2.
const Case k8052[] = {
    {"MOV 30h,A", {0xF5, 0x30}, {{D, 0x30}}},
    {"MOV 30h,#5", {0x75, 0x30, 0x05}, {{D, 0x30}}},
    {"MOV 40h,30h (source first)", {0x85, 0x30, 0x40}, {{D, 0x40}}},
    {"MOV 30h,R5", {0x8D, 0x30}, {{D, 0x30}}},
    {"MOV 30h,@R0", {0x86, 0x30}, {{D, 0x30}}},
    {"MOV SP,#40h", {0x75, 0x81, 0x40}, {{D, 0x81}}},
    {"ANL 30h,#0Fh", {0x53, 0x30, 0x0F}, {{D, 0x30}}},
    {"ORL P1,A", {0x42, 0x90}, {{D, 0x90}}},
    {"XRL 30h,A", {0x62, 0x30}, {{D, 0x30}}},
    {"INC 30h", {0x05, 0x30}, {{D, 0x30}}},
    {"DEC 30h", {0x15, 0x30}, {{D, 0x30}}},
    {"DJNZ 30h,$", {0xD5, 0x30, 0xFD}, {{D, 0x30}}},
    {"XCH A,30h", {0xC5, 0x30}, {{D, 0x30}, {D, 0xE0}}},
    {"POP 30h", {0xD0, 0x30}, {{D, 0x30}, {D, 0x81}}},
    {"MOV @R0,A (R0 = 90: upper RAM, not P1)", {0xF6}, {{Id, 0x90}}},
    {"MOV @R1,#7", {0x77, 0x07}, {{Id, 0x35}}},
    {"MOV @R0,30h", {0xA6, 0x30}, {{Id, 0x90}}},
    {"INC @R0", {0x06}, {{Id, 0x90}}},
    {"DEC @R1", {0x17}, {{Id, 0x35}}},
    {"XCH A,@R1", {0xC7}, {{Id, 0x35}, {D, 0xE0}}},
    {"XCHD A,@R0", {0xD6}, {{Id, 0x90}, {D, 0xE0}}},
    {"SETB 24h.3 (bit 23h)", {0xD2, 0x23}, {{D, 0x24, 0x08}}},
    {"CLR P1.2 (bit 92h)", {0xC2, 0x92}, {{D, 0x90, 0x04}}},
    {"CPL 20h.0 (bit 00h)", {0xB2, 0x00}, {{D, 0x20, 0x01}}},
    {"MOV 2Fh.7,C (bit 7Fh)", {0x92, 0x7F}, {{D, 0x2F, 0x80}}},
    {"JBC 20h.0,$ (set: cleared)", {0x10, 0x00, 0xFD}, {{D, 0x20, 0x01}}},
    {"JBC 20h.1,$ (clear: not written)", {0x10, 0x01, 0xFD}, {}},
    {"MOVX @DPTR,A", {0xF0}, {{X, 0x1234}}},
    {"MOVX @R1,A (P2 the high byte)", {0xF3}, {{X, 0x5635}}},
    {"PUSH 30h", {0xC0, 0x30}, {{Id, 0x30}, {D, 0x81}}},
    {"LCALL 1234h", {0x12, 0x12, 0x34}, {{Id, 0x30}, {Id, 0x31}, {D, 0x81}}},
    {"ACALL 0100h", {0x31, 0x00}, {{Id, 0x30}, {Id, 0x31}, {D, 0x81}}},
    {"RET", {0x22}, {{D, 0x81}}},
    {"RETI", {0x32}, {{D, 0x81}}},
    {"MOV R5,A (bank 1)", {0xFD}, {{D, 0x0D}}},
    {"MOV R0,#1", {0x78, 0x01}, {{D, 0x08}}},
    {"MOV R7,30h", {0xAF, 0x30}, {{D, 0x0F}}},
    {"DJNZ R7,$", {0xDF, 0xFE}, {{D, 0x0F}}},
    {"INC R5", {0x0D}, {{D, 0x0D}}},
    {"XCH A,R5", {0xCD}, {{D, 0x0D}, {D, 0xE0}}},
    {"INC DPTR", {0xA3}, {{D, 0x82}, {D, 0x83}}},
    {"MOV DPTR,#5678h", {0x90, 0x56, 0x78}, {{D, 0x82}, {D, 0x83}}},
    {"ADD A,#1", {0x24, 0x01}, {{D, 0xE0}, {D, 0xD0, kFlags}}},
    {"ADDC A,R5", {0x3D}, {{D, 0xE0}, {D, 0xD0, kFlags}}},
    {"SUBB A,@R0", {0x96}, {{D, 0xE0}, {D, 0xD0, kFlags}}},
    {"MUL AB", {0xA4}, {{D, 0xE0}, {D, 0xF0}, {D, 0xD0, kCyOv}}},
    {"DIV AB", {0x84}, {{D, 0xE0}, {D, 0xF0}, {D, 0xD0, kCyOv}}},
    {"DA A", {0xD4}, {{D, 0xE0}, {D, 0xD0, kCy}}},
    {"RLC A", {0x33}, {{D, 0xE0}, {D, 0xD0, kCy}}},
    {"RR A", {0x03}, {{D, 0xE0}}},
    {"SWAP A", {0xC4}, {{D, 0xE0}}},
    {"CLR A", {0xE4}, {{D, 0xE0}}},
    {"CJNE A,#1,$", {0xB4, 0x01, 0xFD}, {{D, 0xD0, kCy}}},
    {"CJNE @R1,#1,$", {0xB7, 0x01, 0xFD}, {{D, 0xD0, kCy}}},
    {"MOV C,P1.0", {0xA2, 0x90}, {{D, 0xD0, kCy}}},
    {"ANL C,/20h.1", {0xB0, 0x01}, {{D, 0xD0, kCy}}},
    {"CLR C", {0xC3}, {{D, 0xD0, kCy}}},
    {"MOV A,30h", {0xE5, 0x30}, {{D, 0xE0}}},
    {"MOVC A,@A+DPTR", {0x93}, {{D, 0xE0}}},
    {"MOVX A,@DPTR", {0xE0}, {{D, 0xE0}}},
    {"MOVX A,@R0", {0xE2}, {{D, 0xE0}}},
    {"SJMP $", {0x80, 0xFE}, {}},
    {"JB 20h.0,$", {0x20, 0x00, 0xFD}, {}},
    {"LJMP 0100h", {0x02, 0x01, 0x00}, {}},
    {"JMP @A+DPTR", {0x73}, {}},
    {"NOP", {0x00}, {}},
    {"undefined A5", {0xA5}, {}},
};

// The board chip as its description has it: @Ri reaches external RAM (MOVX
// @Ri without a page), the stack is the direct address SP.
const Case kBoard[] = {
    {"MOV @R0,A", {0xF6}, {{X, 0x90}}},
    {"INC @R1", {0x07}, {{X, 0x35}}},
    {"MOVX @R1,A", {0xF3}, {{X, 0x35}}},
    {"PUSH 30h", {0xC0, 0x30}, {{D, 0x30}, {D, 0x81}}},
    {"LCALL 1234h", {0x12, 0x12, 0x34}, {{D, 0x30}, {D, 0x31}, {D, 0x81}}},
    {"MOV 30h,A", {0xF5, 0x30}, {{D, 0x30}}},
    {"MOVX @DPTR,A (DPTR 3034: past its external RAM, dropped)", {0xF0}, {}, 0x30},
    {"MOVX @DPTR,A (DPTR 2F34)", {0xF0}, {{X, 0x2F34}}, 0x2F},
};

class Writes8052 : public Chip8052Test {};

class WritesBoard : public CoreTest {};

void Check(const Case& c) {
  ResetMachine();
  Prepare();
  if (c.dph >= 0) I(SFR_DPH) = uint8_t(c.dph);
  for (size_t i = 0; i < c.bytes.size(); ++i) MemWrite(AREA_ROM, 0x100 + unsigned(i), uint8_t(c.bytes[i]));
  const unsigned before_sa = m.ShortAddress = 0x1234, before_ri = unsigned(m.Ri = 77);
  const Writes w = InstructionWrites(0x100);
  EXPECT_EQ(Sorted(w), Sorted(c.writes)) << c.text;
  // Asking changes nothing: the operand registers are as they were.
  EXPECT_EQ(m.ShortAddress, before_sa) << c.text;
  EXPECT_EQ(unsigned(m.Ri), before_ri) << c.text;
}

TEST_F(Writes8052, EachInstructionsDestinationsFlagsAndStack) {
  for (const Case& c : k8052) Check(c);
}

TEST_F(WritesBoard, AtRiInExternalRamAndTheStackAtSp) {
  for (const Case& c : kBoard) Check(c);
}

// Every opcode run once: each byte it changed (the parity flag apart, which
// follows A by itself) is among the bytes said to be written, with the bits
// that changed.
void SweepAllOpcodes(const char* chip) {
  for (int op = 0; op < 256; ++op) {
    ResetMachine();
    for (unsigned a = 0; a < 0x200; ++a) m.RAM[AREA_IRAM][a] = uint8_t(a * 7 + 3);
    for (unsigned a = 0; a < 0x100; ++a) m.RAM[AREA_XRAM][a] = uint8_t(a * 5 + 1);
    // No interrupt, timer or serial transfer, and the pins high (no edge
    // raises a flag): what changes is the instruction's.
    for (unsigned a : {SFR_IE, SFR_TCON, SFR_SCON, SFR_T2CON, SFR_IP}) m.RAM[AREA_IRAM][a] = 0;
    for (unsigned a : {SFR_P1, SFR_P3}) m.RAM[AREA_IRAM][a] = 0xFF;
    Prepare();
    m.RAM[AREA_IRAM][0x26] = 0xFF;  // bit 30h, for JBC
    I(SFR_ACC) = 0x5A;
    I(SFR_B) = 0x03;
    I(SFR_DPH) = 0x00;  // MOVX @DPTR within the board chip's external RAM
    PutRom(0x100, {op, 0x30, 0x40});
    m.PC = 0x100;
    const Writes w = InstructionWrites(0x100);
    static Machine before;
    before = m;
    SingleStep();
    for (int area : {AREA_IRAM, AREA_XRAM}) {
      for (unsigned a = 0; a < (area == AREA_IRAM ? 0x200u : 0x10000u); ++a) {
        unsigned changed = unsigned(before.RAM[area][a] ^ m.RAM[area][a]);
        if (area == AREA_IRAM && a == SFR_PSW && CurrentChip->parity) changed &= ~unsigned(PSW_P);
        if (!changed) continue;
        bool listed = false;
        for (int i = 0; i < w.n; ++i) {
          const BytePlace p = PlaceOf(w.at[i].space, w.at[i].addr);
          if (p == BytePlace{area, a} && (changed & ~unsigned(w.at[i].bits)) == 0) listed = true;
        }
        EXPECT_TRUE(listed) << chip << " opcode " << op << " changed area " << area << " byte " << a;
      }
    }
  }
}

TEST_F(Writes8052, EveryByteAnOpcodeChangesIsListed) { SweepAllOpcodes("8052"); }
TEST_F(WritesBoard, EveryByteAnOpcodeChangesIsListed) { SweepAllOpcodes("board"); }

TEST_F(WritesBoard, TheNumberOfHardwareCallsInAStep) {
  struct LevelCase {
    int row, before, after;
    unsigned calls;
  } cases[] = {
      {73, 0, 0, 0},        // NOP, nothing taken
      {73, 0, 1, 1},        // a low-priority call
      {73, 0, 2, 1},        // a high-priority call
      {73, 1, 3, 1},        // a high-priority call over a low one
      {73, 0, 3, 2},        // both in one step (the board chip's check)
      {73, 1, 0, 0},        // EA cleared: the level drops, nothing is called
      {ROW_RETI, 1, 0, 0},  // RETI alone
      {ROW_RETI, 3, 1, 0},  // RETI of the high routine over a low one
      {ROW_RETI, 1, 1, 1},  // RETI, then the next call at once
  };
  for (const LevelCase& c : cases)
    EXPECT_EQ(InterruptCallsIn(c.row, c.before, c.after), c.calls) << c.row << " " << c.before << "->" << c.after;
}

TEST_F(Writes8052, TheHardwareCallPushesThePcAboveSp) {
  // Timer 0 overflowed, its interrupt enabled: after a NOP at 0123 the
  // hardware call pushes 0124, low byte at SP+1, high byte at SP+2.
  PutRom(0x123, {0x00});
  m.PC = 0x123;
  SP() = 0x8F;
  I(SFR_IE) = 0x82;
  I(SFR_TCON) = 0x20;
  const int level = m.IntLevel;
  const int row = SingleStep();
  ASSERT_EQ(m.PC, 0x000Bu);
  const unsigned calls = InterruptCallsIn(row, level, m.IntLevel);
  EXPECT_EQ(calls, 1u);
  const Writes w = InterruptCallWrites(calls);
  EXPECT_EQ(Sorted(w), Sorted({{Id, 0x90}, {Id, 0x91}, {D, 0x81}}));
  EXPECT_EQ(m.RAM[AREA_IRAM][PlaceOf(Id, 0x90).index], 0x24);
  EXPECT_EQ(m.RAM[AREA_IRAM][PlaceOf(Id, 0x91).index], 0x01);
  EXPECT_EQ(InterruptCallWrites(0).n, 0);
}

TEST_F(WritesBoard, PlacesOfTheSpaces) {
  EXPECT_EQ(PlaceOf(WS::Idata, 0x90), (BytePlace{AREA_IRAM, 0x90}));  // the board chip: area 0 itself
  EXPECT_EQ(PlaceOf(WS::Xdata, 0x1234), (BytePlace{AREA_XRAM, 0x1234}));
  SelectChip(kChip8052);
  EXPECT_EQ(PlaceOf(WS::Idata, 0x90), (BytePlace{AREA_IRAM, 0x190}));  // upper RAM apart from the SFRs
  EXPECT_EQ(PlaceOf(WS::Idata, 0x30), (BytePlace{AREA_IRAM, 0x30}));
  EXPECT_EQ(PlaceOf(WS::Data, 0x90), (BytePlace{AREA_IRAM, 0x90}));
  SelectChip(kBoardChip);
}

}  // namespace
