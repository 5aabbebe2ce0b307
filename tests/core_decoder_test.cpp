#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chip.h"
#include "core/decode_fast.h"
#include "core/decoder.h"
#include "core/table.h"
#include "core_util.h"

namespace {

class Decoder : public CoreTest {};

// Finds the row from the byte in ROM and then formats it, so a wrong row shows up as a wrong text.
// GetCommand also overwrites the operand registers in m.
std::string Text(unsigned at) {
  char buf[64];
  int row = FindRow(at);
  if (row < 0) return "<none>";
  GetCommand(row, at, buf);
  return buf;
}

// The returned lead is the number of variable bits in front of the fixed ones. ACALL keeps three
// page bits ahead of 10001, so its lead is 3; ADD A,Ri has its register bits behind 00101, so its
// lead is 0.
TEST_F(Decoder, FixedBitsAndLead) {
  char out[25];
  EXPECT_EQ(FindCommandOPcode(0, out), 3);  // ACALL l
  EXPECT_STREQ(out, "10001");
  EXPECT_EQ(FindCommandOPcode(8, out), 3);  // AJMP l
  EXPECT_STREQ(out, "00001");
  EXPECT_EQ(FindCommandOPcode(1, out), 0);  // ADD A,Ri
  EXPECT_STREQ(out, "00101");
  EXPECT_EQ(FindCommandOPcode(73, out), 0);  // NOP
  EXPECT_STREQ(out, "00000000");
  EXPECT_EQ(FindCommandOPcode(65, out), 0);  // MOV DPTR,#d
  EXPECT_STREQ(out, "10010000");
  for (int bad : {-1, NUM_COMMANDS}) {  // no row: nothing, and nothing read
    EXPECT_EQ(FindCommandOPcode(bad, out), 0);
    EXPECT_STREQ(out, "");
  }
  // The buffer starts non-empty, so the empty result proves that GetCommand wrote the terminator
  // even without a row.
  char text[64] = "x";
  GetCommand(-1, 0x100, text);
  EXPECT_STREQ(text, "");
}

TEST_F(Decoder, IsEqualResults) {
  // The result is 1 for identical strings, 2 when the first occurrence of s2 in s1 is exactly at
  // i, and 0 otherwise.
  struct Case { const char *s1, *s2; int i, want; } cases[] = {
      {"00000000", "00000000", 0, 1},
      {"00101011", "00101", 0, 2},
      {"00101011", "00101", 1, 0},   // found at 0, asked at 1
      {"11110001", "10001", 3, 2},   // ACALL with page bits 111
      {"10001000", "10001", 3, 0},   // occurs first at 0, not at the lead
      {"01010101", "111", 0, 0},     // does not occur
  };
  for (const auto& c : cases) EXPECT_EQ(IsEqual(c.s1, c.s2, c.i), c.want) << c.s1 << " " << c.s2;
}

TEST_F(Decoder, RowSearchSpecialBytes) {
  EXPECT_EQ(SearchRow(0x00), 73);  // NOP wins over DB
  EXPECT_EQ(SearchRow(0xA5), -1);
  for (int page = 0; page < 8; ++page) {
    // The page fills the top three bits, so page 7 gives F1, which is still ACALL.
    EXPECT_EQ(SearchRow(uint8_t(page << 5 | 0x11)), 0) << page;  // ACALL
    EXPECT_EQ(SearchRow(uint8_t(page << 5 | 0x01)), 8) << page;  // AJMP
  }
}

TEST_F(Decoder, TableAgreesWithSearchForEveryByte) {
  int unmatched = 0;
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(OpcodeRow[b], SearchRow(uint8_t(b))) << b;
    // Putting the byte in ROM makes FindRow fetch it by address, which covers the fetch as well as
    // the lookup.
    m.RAM[AREA_ROM][0x200] = uint8_t(b);
    EXPECT_EQ(FindRow(0x200), SearchRow(uint8_t(b))) << b;
    if (OpcodeRow[b] < 0) ++unmatched;
    else EXPECT_LT(OpcodeRow[b], 111) << b;  // every byte is an instruction row
  }
  // The one byte without a row is A5.
  EXPECT_EQ(unmatched, 1);
  // Every instruction row is reached by at least one byte.
  std::vector<bool> hit(NUM_COMMANDS);
  for (int b = 0; b < 256; ++b)
    if (OpcodeRow[b] >= 0) hit[size_t(OpcodeRow[b])] = true;
  for (int r = 0; r < 111; ++r) EXPECT_TRUE(hit[size_t(r)]) << r;
  EXPECT_EQ(FindRow(0x2FFF), 73);  // outside ROM reads 0
  // What the step takes per byte: the row's length and time (-1: 1 and 0).
  for (int b = 0; b < 256; ++b) {
    int row = OpcodeRow[b];
    EXPECT_EQ(OpTable[b].row, row);
    EXPECT_EQ(OpTable[b].len, row < 0 ? 1 : Command[row].byte) << b;
    EXPECT_EQ(OpTable[b].time, row < 0 ? 0 : Command[row].time) << b;
    EXPECT_EQ(OpTable[b].ticks, row < 0 ? 0 : Command[row].time / 12) << b;
  }
}

// Bytes and machine cycles of every opcode as the 8051 data sheet's opcode
// map gives them (row: high nibble, column: low nibble; A5 is reserved).
constexpr const char* kDataSheetBytes[16] = {
    "1231121111111111", "3231121111111111", "3211221111111111", "3211221111111111",  // 0-3
    "2223221111111111", "2223221111111111", "2223221111111111", "2221232222222222",  // 4-7
    "2221132222222222", "3221221111111111", "22211-2222222222", "2221333333333333",  // 8-B
    "2221121111111111", "2221131122222222", "1211121111111111", "1211121111111111",  // C-F
};
constexpr const char* kDataSheetCycles[16] = {
    "1221111111111111", "2221111111111111", "2221111111111111", "2221111111111111",  // 0-3
    "2212111111111111", "2212111111111111", "2212111111111111", "2222121111111111",  // 4-7
    "2222422222222222", "2222111111111111", "22124-2222222222", "2211222222222222",  // 8-B
    "2211111111111111", "2211121122222222", "2222111111111111", "2222111111111111",  // C-F
};

// The board chip's own times where they differ from the data sheet: ADD
// A,#data two cycles; SJMP, MOV direct,Rn and MOV @Ri,direct one.
int BoardCycles(int op, int sheet) {
  if (op == 0x24) return 2;
  if (op == 0x80 || (op >= 0x88 && op <= 0x8F) || op == 0xA6 || op == 0xA7) return 1;
  return sheet;
}

// Every opcode's length as the step takes it, and the clock a step of it
// adds, on the data sheet's 8052 and on the board chip.
TEST(InstructionTimes, EveryOpcodeAsTheDataSheetGivesIt) {
  for (const Chip* chip : {&kChip8052, &kBoardChip}) {
    SCOPED_TRACE(chip == &kBoardChip ? "board chip" : "8052");
    SelectChip(*chip);
    for (int op = 0; op < 256; ++op) {
      const char bytes = kDataSheetBytes[op >> 4][op & 15];
      if (bytes == '-') continue;  // reserved
      const int sheet = kDataSheetCycles[op >> 4][op & 15] - '0';
      const int cycles = chip == &kBoardChip ? BoardCycles(op, sheet) : sheet;
      EXPECT_EQ(OpTable[op].len, bytes - '0') << std::hex << op;
      EXPECT_EQ(OpTable[op].ticks, cycles) << std::hex << op;
      ResetMachine();
      SP() = 0x07;
      PutRom(0x100, {op, 0, 0});
      m.PC = 0x100;
      const double before = m.CLOCK;
      SingleStep();
      EXPECT_EQ(m.CLOCK - before, 12.0 * cycles) << std::hex << op;
    }
  }
  SelectChip(kBoardChip);
}

TEST_F(Decoder, ExampleTexts) {
  // Relative targets count from the next instruction and wrap at 16 bits: SJMP with 80 at 0100
  // gives 0102 - 80 = 0082, and at 0000 it gives FF82. ACALL F1 23 takes page 7 and low byte 23,
  // hence 0723, with nothing added from the address 0900. Bit addresses below 80 count from byte
  // 20, so 7F is 2F.7; higher ones split into a register and a bit, so D7 is PSW.7. Immediates
  // drop leading zeros, jump targets keep four digits.
  struct Case { unsigned at; std::vector<int> bytes; int row; const char* text; } cases[] = {
      {0x100, {0x74, 0x3F}, 51, "MOV A,#3F"},
      {0x100, {0x74, 0x05}, 51, "MOV A,#5"},
      {0x100, {0x74, 0x0A}, 51, "MOV A,#A"},
      {0x100, {0x75, 0x81, 0x07}, 59, "MOV SP,#7"},
      {0x100, {0xE5, 0x30}, 49, "MOV A,30"},
      {0x100, {0x85, 0x30, 0x31}, 57, "MOV 31,30"},
      {0x100, {0x85, 0x99, 0xE0}, 57, "MOV ACC,SBUF"},
      {0x100, {0xF5, 0x87}, 55, "MOV 87,A"},
      {0x100, {0xD2, 0xD7}, 91, "SETB PSW.7(CY)"},
      {0x100, {0xD2, 0x00}, 91, "SETB 20.0"},
      {0x100, {0xD2, 0x7F}, 91, "SETB 2F.7"},
      {0x100, {0xC2, 0xE3}, 23, "CLR ACC.3"},
      {0x100, {0xA2, 0xC1}, 63, "MOV C,"},
      {0x100, {0x10, 0xC8, 0x00}, 39, "JBC T2CON.0(C/RL2),0103"},
      {0x100, {0x80, 0xFE}, 92, "SJMP 0100"},
      {0x100, {0x80, 0x80}, 92, "SJMP 0082"},
      {0x100, {0x80, 0x7F}, 92, "SJMP 0181"},
      {0x000, {0x80, 0x80}, 92, "SJMP FF82"},
      {0x100, {0x02, 0x12, 0x34}, 47, "LJMP 1234"},
      {0x900, {0xF1, 0x23}, 0, "ACALL 0723"},
      {0x900, {0x61, 0x23}, 8, "AJMP 0323"},
      {0x100, {0x28}, 1, "ADD A,R0"},
      {0x100, {0x2F}, 1, "ADD A,R7"},
      {0x100, {0x26}, 3, "ADD A,@R0"},
      {0x100, {0x90, 0x12, 0x34}, 65, "MOV DPTR,#1234"},
      {0x200, {0xB5, 0x30, 0x05}, 17, "CJNE A,30,0208"},
      {0x100, {0xB4, 0x0A, 0xFB}, 18, "CJNE A,#A,00FE"},
      {0x100, {0xD5, 0xF0, 0x10}, 34, "DJNZ B,0113"},
      {0x100, {0x73}, 41, "JMP @A+DPTR"},
      {0x100, {0xB0, 0x8B}, 16, "ANL C,/TCON.3(IE1)"},
      {0x100, {0x00}, 73, "NOP"},
  };
  for (const auto& c : cases) {
    for (size_t k = 0; k < c.bytes.size(); ++k) m.RAM[AREA_ROM][c.at + k] = uint8_t(c.bytes[k]);
    EXPECT_EQ(FindRow(c.at), c.row) << c.text;
    EXPECT_EQ(Text(c.at), c.text);
  }
}

TEST_F(Decoder, OperandRegistersFromText) {
  PutRom(0x100, {0x10, 0xC8, 0x00});  // JBC T2CON.0,0103
  char buf[64];
  GetCommand(39, 0x100, buf);
  EXPECT_EQ(m.ShortAddress1, 0xC8u);
  EXPECT_EQ(m.Bite, 0);
  EXPECT_EQ(m.ShortAddress, 0x103u);

  PSW() = 0x08;  // bank 1
  PutRom(0x100, {0x2A});  // ADD A,R2
  GetCommand(1, 0x100, buf);
  EXPECT_EQ(m.BANK, 1);
  // Bank 1 starts at 8, and R2 is two further on, giving 0A.
  EXPECT_EQ(m.Ri, 0x0A);

  m.LongAddress = 0x5555;  // registers of letters the row lacks stay
  PutRom(0x100, {0x74, 0x3F});
  GetCommand(51, 0x100, buf);
  EXPECT_EQ(m.Data, 0x3Fu);
  EXPECT_EQ(m.LongAddress, 0x5555u);
}

// A snapshot of the operand registers. Sentinel and Save fill it by position, so the member order
// here must match theirs.
struct Regs {
  unsigned sa, sa1, sa2, la, data;
  int bite, ri, bank;
  bool operator==(const Regs&) const = default;
};

// The values are distinct and out of range for real operands (addresses end at FFFF, banks at 3),
// so a register that only one decoder writes, or two that are swapped, cannot compare equal by
// chance.
Regs Sentinel() { return {0xAAAA1, 0xAAAA2, 0xAAAA3, 0xAAAA4, 0xAAAA5, 77, 88, 99}; }
void Load(const Regs& r) {
  m.ShortAddress = r.sa; m.ShortAddress1 = r.sa1; m.ShortAddress2 = r.sa2; m.LongAddress = r.la;
  m.Data = r.data; m.Bite = r.bite; m.Ri = r.ri; m.BANK = r.bank;
}
Regs Save() {
  return {m.ShortAddress, m.ShortAddress1, m.ShortAddress2, m.LongAddress, m.Data, m.Bite, m.Ri, m.BANK};
}

TEST_F(Decoder, FastOperandsEqualTextDecoderEverywhere) {
  const int patterns[][2] = {{0x00, 0x00}, {0xFF, 0xFF}, {0x12, 0x34}, {0x7F, 0x80},
                             {0x80, 0x7F}, {0x99, 0xD7}, {0xC1, 0x01}, {0x3F, 0xFE}};
  // The last two places lie at the end of ROM: from 2FFD the second operand falls outside, from
  // 2FFE both do.
  const unsigned places[] = {0x0000, 0x0100, 0x0900, 0x2FFD, 0x2FFE};
  for (unsigned at : places) {
    for (int bank = 0; bank < 4; ++bank) {
      for (int op = 0; op < 256; ++op) {
        int row = OpcodeRow[op];
        if (row < 0) continue;
        for (const auto& p : patterns) {
          ResetMachine();
          // PSW bits 3 and 4 select the bank; the set parity bit must not leak into the bank
          // number.
          PSW() = uint8_t(bank << 3 | 0x01);
          // MemWrite takes addresses past the end of ROM, where indexing the array directly would
          // overrun it.
          MemWrite(AREA_ROM, at, uint8_t(op));
          MemWrite(AREA_ROM, at + 1, uint8_t(p[0]));
          MemWrite(AREA_ROM, at + 2, uint8_t(p[1]));
          char buf[64];
          Load(Sentinel());
          GetCommand(row, at, buf);
          Regs want = Save();
          // Without this reload, registers written by GetCommand would still hold the right values
          // and hide anything DecodeOperands fails to set.
          Load(Sentinel());
          DecodeOperands(row, at);
          ASSERT_EQ(Save(), want) << "op " << op << " at " << at << " bank " << bank << " "
                                  << buf;
        }
      }
    }
  }
}

// The step decodes inside the executor's dispatch; what it leaves in the
// operand registers is what the text decoder gives for the same bytes.
TEST_F(Decoder, StepLeavesTheOperandsOfTheTextDecoder) {
  const int patterns[][2] = {{0x00, 0x00}, {0xFF, 0xFF}, {0x12, 0x34}, {0x80, 0x7F}};
  for (int bank = 0; bank < 4; ++bank) {
    for (int op = 0; op < 256; ++op) {
      int row = OpcodeRow[op];
      if (row < 0) continue;
      for (const auto& p : patterns) {
        // The step executes the instruction, so every pattern needs a fresh machine.
        ResetMachine();
        PSW() = uint8_t(bank << 3);
        PutRom(0x100, {op, p[0], p[1]});
        char buf[64];
        Load(Sentinel());
        // The expected operands are taken before the step, while PSW and ROM are still as set up.
        GetCommand(row, 0x100, buf);
        Regs want = Save();
        Load(Sentinel());
        m.PC = 0x100;
        ASSERT_EQ(SingleStep(), row);
        ASSERT_EQ(Save(), want) << "op " << op << " bank " << bank << " " << buf;
      }
    }
  }
}

}  // namespace
