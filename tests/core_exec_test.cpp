#include <gtest/gtest.h>

#include <vector>

#include "core/decoder.h"
#include "core/exec.h"
#include "core/table.h"
#include "core_util.h"

namespace {

class Exec : public CoreTest {};

// ---- arithmetic flags

struct ArithCase {
  const char* what;
  std::vector<int> bytes;
  int a, src, cy_in;
  int a_out, cy, ac, ov;
};

TEST_F(Exec, AddSubbFlags) {
  // src goes into R0 (bank 0), direct byte 0x30 and external byte 0x40
  // (R1 = 0x40) so that each form reads the same value.
  const ArithCase cases[] = {
      {"ADD #", {0x24, 0x80}, 0x80, 0x80, 0, 0x00, 1, 0, 1},
      {"ADD R0", {0x28}, 0x80, 0x80, 0, 0x00, 1, 0, 1},
      {"ADD a", {0x25, 0x30}, 0x0F, 0x01, 1, 0x10, 0, 1, 0},  // ADD ignores CY
      {"ADD @R1", {0x27}, 0x7F, 0x01, 0, 0x80, 0, 1, 1},
      {"ADDC #", {0x34, 0x00}, 0x7F, 0x00, 1, 0x80, 0, 1, 1},
      {"ADDC #", {0x34, 0xFF}, 0x01, 0xFF, 0, 0x00, 1, 1, 0},
      {"ADDC R0", {0x38}, 0xFF, 0xFF, 1, 0xFF, 1, 1, 0},
      {"ADDC @R1", {0x37}, 0x40, 0x3F, 1, 0x80, 0, 1, 1},
      {"SUBB #", {0x94, 0x01}, 0x00, 0x01, 0, 0xFF, 1, 1, 0},
      {"SUBB #", {0x94, 0x01}, 0x80, 0x01, 0, 0x7F, 0, 1, 1},
      {"SUBB R0", {0x98}, 0x10, 0x0F, 1, 0x00, 0, 1, 0},
      {"SUBB a", {0x95, 0x30}, 0x7F, 0xFF, 0, 0x80, 1, 0, 1},
      {"SUBB @R1", {0x97}, 0x55, 0x55, 0, 0x00, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ResetMachine();
    A() = uint8_t(c.a);
    I(0) = uint8_t(c.src);
    I(1) = 0x40;
    I(0x30) = uint8_t(c.src);
    X(0x40) = uint8_t(c.src);
    PSW() = uint8_t((c.cy_in ? PSW_CY : 0) | PSW_P | PSW_F0);
    PutRom(0x100, {});
    for (size_t k = 0; k < c.bytes.size(); ++k) m.RAM[AREA_ROM][0x100 + k] = uint8_t(c.bytes[k]);
    m.PC = 0x100;
    SingleStep();
    EXPECT_EQ(A(), c.a_out) << c.what << " a=" << c.a;
    EXPECT_EQ(CY(), bool(c.cy)) << c.what << " a=" << c.a;
    EXPECT_EQ(AC(), bool(c.ac)) << c.what << " a=" << c.a;
    EXPECT_EQ(OV(), bool(c.ov)) << c.what << " a=" << c.a;
    EXPECT_EQ(PSW() & (PSW_P | PSW_F0), PSW_P | PSW_F0) << "other PSW bits stay";
  }
}

TEST_F(Exec, MulDivDa) {
  A() = 0xFF; I(SFR_B) = 0xFF; PSW() = PSW_CY;
  Run({0xA4});  // MUL AB
  EXPECT_EQ(A(), 0x01); EXPECT_EQ(I(SFR_B), 0xFE); EXPECT_TRUE(OV()); EXPECT_FALSE(CY());
  A() = 0x10; I(SFR_B) = 0x02;
  Run({0xA4});
  EXPECT_EQ(A(), 0x20); EXPECT_EQ(I(SFR_B), 0x00); EXPECT_FALSE(OV());

  A() = 0xFB; I(SFR_B) = 0x12; PSW() = PSW_CY | PSW_OV;
  Run({0x84});  // DIV AB
  EXPECT_EQ(A(), 0x0D); EXPECT_EQ(I(SFR_B), 0x11); EXPECT_FALSE(OV()); EXPECT_FALSE(CY());
  A() = 0x33; I(SFR_B) = 0; PSW() = PSW_CY;
  Run({0x84});
  EXPECT_EQ(A(), 0x33); EXPECT_EQ(I(SFR_B), 0); EXPECT_TRUE(OV()); EXPECT_FALSE(CY());

  // 0x99 + 0x61 = 0xFA, then DA A gives 0x60 with carry.
  A() = 0x99; PSW() = 0;
  Run({0x24, 0x61});
  EXPECT_EQ(A(), 0xFA); EXPECT_FALSE(AC()); EXPECT_FALSE(CY());
  Run({0xD4});
  EXPECT_EQ(A(), 0x60); EXPECT_TRUE(CY());
  // DA A never clears a carry that is set, and leaves AC and OV.
  A() = 0x12; PSW() = PSW_CY | PSW_OV;
  Run({0xD4});
  EXPECT_EQ(A(), 0x72); EXPECT_TRUE(CY()); EXPECT_TRUE(OV());
  A() = 0x15; PSW() = PSW_AC;  // 0x09 + 0x0C left a half carry
  Run({0xD4});
  EXPECT_EQ(A(), 0x1B); EXPECT_TRUE(AC()); EXPECT_FALSE(CY());
}

// Every operand pair and carry against the signed and unsigned meaning of
// the flags: CY the unsigned carry or borrow, AC that of the low nibble, OV
// a signed result outside -128..127.
TEST_F(Exec, AddAndSubtractFlagsForEveryOperandPair) {
  for (int sub = 0; sub < 2; ++sub) {
    PutRom(0x100, {sub ? 0x94 : 0x34, 0x00});  // SUBB A,#d or ADDC A,#d
    for (int a = 0; a < 256; ++a) {
      for (int v = 0; v < 256; ++v) {
        for (int c = 0; c < 2; ++c) {
          A() = uint8_t(a);
          m.RAM[AREA_ROM][0x101] = uint8_t(v);
          PSW() = c ? PSW_CY : 0;
          m.PC = 0x100;
          SingleStep();
          int sa = int8_t(a), sv = int8_t(v);
          int r = sub ? a - v - c : a + v + c;
          int sr = sub ? sa - sv - c : sa + sv + c;
          int nib = sub ? (a & 15) - (v & 15) - c : (a & 15) + (v & 15) + c;
          ASSERT_EQ(A(), r & 0xFF) << sub << " " << a << " " << v << " " << c;
          ASSERT_EQ(CY(), sub ? r < 0 : r > 0xFF) << sub << " " << a << " " << v << " " << c;
          ASSERT_EQ(AC(), sub ? nib < 0 : nib > 15) << sub << " " << a << " " << v << " " << c;
          ASSERT_EQ(OV(), sr < -128 || sr > 127) << sub << " " << a << " " << v << " " << c;
        }
      }
    }
  }
}

// Adding two BCD numbers and adjusting gives their decimal sum, with the
// carry for a hundred, for every pair and carry in.
TEST_F(Exec, DecimalAdjustAfterEveryBcdSum) {
  auto bcd = [](int v) { return (v / 10) << 4 | (v % 10); };
  PutRom(0x100, {0x34, 0x00, 0xD4});  // ADDC A,#d ; DA A
  for (int x = 0; x < 100; ++x) {
    for (int y = 0; y < 100; ++y) {
      for (int c = 0; c < 2; ++c) {
        A() = uint8_t(bcd(x));
        m.RAM[AREA_ROM][0x101] = uint8_t(bcd(y));
        PSW() = c ? PSW_CY : 0;
        m.PC = 0x100;
        SingleStep();
        SingleStep();
        int sum = x + y + c;
        ASSERT_EQ(A(), bcd(sum % 100)) << x << "+" << y << "+" << c;
        ASSERT_EQ(CY(), sum >= 100) << x << "+" << y << "+" << c;
      }
    }
  }
}

TEST_F(Exec, IncDecWrapWithoutFlags) {
  PSW() = 0;
  A() = 0xFF;
  Run({0x04});  // INC A
  EXPECT_EQ(A(), 0x00);
  EXPECT_EQ(PSW(), 0);
  I(5) = 0x00;
  Run({0x1D});  // DEC R5
  EXPECT_EQ(I(5), 0xFF);
  EXPECT_EQ(I(6), 0x00) << "no carry into the neighbour";
  I(0x30) = 0xFF;
  Run({0x05, 0x30});  // INC 30
  EXPECT_EQ(I(0x30), 0x00);
  Run({0x15, 0x30});  // DEC 30
  EXPECT_EQ(I(0x30), 0xFF);
  I(0) = 0x44; X(0x44) = 0x10; I(0x44) = 0x77;
  Run({0x06});  // INC @R0
  EXPECT_EQ(X(0x44), 0x11);
  EXPECT_EQ(I(0x44), 0x77) << "@Ri reaches external RAM";
  Run({0x16});  // DEC @R0
  EXPECT_EQ(X(0x44), 0x10);
  PSW() = 0x18;  // bank 3: R5 is 0x1D
  Run({0x0D});   // INC R5
  EXPECT_EQ(I(0x1D), 0x01);

  struct { int dpl, dph, dpl2, dph2; } dp[] = {{0xFF, 0x12, 0x00, 0x13}, {0xFF, 0xFF, 0, 0}, {0x00, 0x00, 1, 0}};
  for (auto d : dp) {
    I(SFR_DPL) = uint8_t(d.dpl); I(SFR_DPH) = uint8_t(d.dph);
    Run({0xA3});  // INC DPTR
    EXPECT_EQ(I(SFR_DPL), d.dpl2); EXPECT_EQ(I(SFR_DPH), d.dph2);
  }
}

TEST_F(Exec, LogicAndRotates) {
  struct Case { std::vector<int> bytes; int a, cy_in, a_out, cy_out; } cases[] = {
      {{0x54, 0x0F}, 0x3C, 0, 0x0C, 0},  // ANL A,#
      {{0x44, 0x0F}, 0x30, 0, 0x3F, 0},  // ORL A,#
      {{0x64, 0xFF}, 0x0F, 1, 0xF0, 1},  // XRL A,#
      {{0xE4}, 0x5A, 1, 0x00, 1},        // CLR A
      {{0xF4}, 0x5A, 0, 0xA5, 0},        // CPL A
      {{0x23}, 0x81, 0, 0x03, 0},        // RL A
      {{0x33}, 0x81, 0, 0x02, 1},        // RLC A
      {{0x33}, 0x01, 1, 0x03, 0},
      {{0x03}, 0x81, 0, 0xC0, 0},        // RR A
      {{0x13}, 0x81, 0, 0x40, 1},        // RRC A
      {{0x13}, 0x02, 1, 0x81, 0},
      {{0xC4}, 0x5A, 0, 0xA5, 0},        // SWAP A
  };
  for (const auto& c : cases) {
    ResetMachine();
    A() = uint8_t(c.a);
    PSW() = uint8_t((c.cy_in ? PSW_CY : 0) | PSW_OV);
    for (size_t k = 0; k < c.bytes.size(); ++k) m.RAM[AREA_ROM][0x100 + k] = uint8_t(c.bytes[k]);
    m.PC = 0x100;
    SingleStep();
    EXPECT_EQ(A(), c.a_out) << std::hex << c.bytes[0];
    EXPECT_EQ(CY(), bool(c.cy_out)) << std::hex << c.bytes[0];
    EXPECT_TRUE(OV());
  }
  // Direct destinations, including a port, read and write the stored byte.
  I(SFR_P1) = 0xF0; A() = 0x3C;
  Run({0x52, 0x90});        // ANL P1,A
  EXPECT_EQ(I(SFR_P1), 0x30);
  Run({0x43, 0x90, 0x01});  // ORL P1,#1
  EXPECT_EQ(I(SFR_P1), 0x31);
  Run({0x62, 0x90});        // XRL P1,A
  EXPECT_EQ(I(SFR_P1), 0x0D);
  I(3) = 0x0F; A() = 0xFF;
  Run({0x5B});  // ANL A,R3
  EXPECT_EQ(A(), 0x0F);
  I(0) = 0x20; X(0x20) = 0xF0; I(0x20) = 0x00;
  Run({0x46});  // ORL A,@R0
  EXPECT_EQ(A(), 0xFF);
}

TEST_F(Exec, MovesAndMemoryModel) {
  // @Ri reaches external RAM, never internal.
  I(0) = 0x30; X(0x30) = 0x5A; I(0x30) = 0x11;
  Run({0xE6});  // MOV A,@R0
  EXPECT_EQ(A(), 0x5A);
  A() = 0x77;
  Run({0xF6});  // MOV @R0,A
  EXPECT_EQ(X(0x30), 0x77);
  EXPECT_EQ(I(0x30), 0x11);
  Run({0x76, 0x99});  // MOV @R0,#99
  EXPECT_EQ(X(0x30), 0x99);
  I(0x45) = 0x12;
  Run({0xA6, 0x45});  // MOV @R0,45
  EXPECT_EQ(X(0x30), 0x12);
  X(0x30) = 0x34;
  Run({0x86, 0x46});  // MOV 46,@R0
  EXPECT_EQ(I(0x46), 0x34);
  Run({0xE2});  // MOVX A,@R0
  EXPECT_EQ(A(), 0x34);

  // Register forms use the bank PSW selects.
  PSW() = 0x10;  // bank 2
  Run({0x7D, 0x42});  // MOV R5,#42
  EXPECT_EQ(I(0x15), 0x42);
  EXPECT_EQ(I(0x05), 0x00);
  Run({0xED});  // MOV A,R5
  EXPECT_EQ(A(), 0x42);
  Run({0xAD, 0x46});  // MOV R5,46
  EXPECT_EQ(I(0x15), 0x34);
  Run({0x8D, 0x47});  // MOV 47,R5
  EXPECT_EQ(I(0x47), 0x34);
  PSW() = 0;

  I(0x30) = 0xAB;
  Run({0x85, 0x30, 0x31});  // MOV 31,30 (source first)
  EXPECT_EQ(I(0x31), 0xAB);
  Run({0x75, 0x90, 0x3C});  // MOV P1,#3C
  EXPECT_EQ(I(SFR_P1), 0x3C);
  A() = 0x01; PSW() = 0x00;
  Run({0x74, 0x01});  // MOV A,#1: no parity
  EXPECT_EQ(PSW() & PSW_P, 0);
  PSW() = PSW_P;
  Run({0x74, 0x00});
  EXPECT_EQ(PSW() & PSW_P, PSW_P);

  // DPTR, MOVX and MOVC.
  Run({0x90, 0x12, 0xFF});  // MOV DPTR,#12FF
  EXPECT_EQ(I(SFR_DPH), 0x12);
  EXPECT_EQ(I(SFR_DPL), 0xFF);
  A() = 0x66;
  Run({0xF0});  // MOVX @DPTR,A
  EXPECT_EQ(m.RAM[1][0x12FF], 0x66);
  A() = 0;
  Run({0xE0});  // MOVX A,@DPTR
  EXPECT_EQ(A(), 0x66);
  m.RAM[2][0x1300] = 0xC3;
  A() = 1;
  Run({0x93});  // MOVC A,@A+DPTR
  EXPECT_EQ(A(), 0xC3);
  m.RAM[2][0x0105] = 0x5E;
  A() = 4;
  Run({0x83});  // MOVC A,@A+PC: PC is already 0x101
  EXPECT_EQ(A(), 0x5E);
}

TEST_F(Exec, AccessesPastTheAreasReadZeroAndDropWrites) {
  I(SFR_DPH) = 0xFF; I(SFR_DPL) = 0xF0;
  A() = 0x55;
  Run({0xF0});  // MOVX @DPTR,A at 0xFFF0: dropped
  Run({0xE0});  // MOVX A,@DPTR
  EXPECT_EQ(A(), 0x00);
  I(SFR_DPH) = 0x2F; I(SFR_DPL) = 0xFE;
  m.RAM[2][0x2FFE] = 0x99;
  A() = 0;
  Run({0x93});
  EXPECT_EQ(A(), 0x99);
  A() = 1;
  Run({0x93});  // 0x2FFF is past ROM
  EXPECT_EQ(A(), 0x00);
  I(SFR_DPH) = 0xFF; I(SFR_DPL) = 0xFF; A() = 2;
  Run({0x93});  // wraps to 0x0001
  EXPECT_EQ(A(), m.RAM[2][1]);
}

TEST_F(Exec, ExchangesAndStack) {
  I(0) = 0x40; X(0x40) = 0x12; A() = 0x35;
  Run({0xD6});  // XCHD A,@R0
  EXPECT_EQ(A(), 0x32);
  EXPECT_EQ(X(0x40), 0x15);
  Run({0xC6});  // XCH A,@R0
  EXPECT_EQ(A(), 0x15);
  EXPECT_EQ(X(0x40), 0x32);
  EXPECT_EQ(I(0), 0x40);
  I(3) = 0x99;
  Run({0xCB});  // XCH A,R3
  EXPECT_EQ(A(), 0x99); EXPECT_EQ(I(3), 0x15);
  I(0x50) = 0x01;
  Run({0xC5, 0x50});  // XCH A,50
  EXPECT_EQ(A(), 0x01); EXPECT_EQ(I(0x50), 0x99);

  SP() = 0x07;
  I(0x30) = 0xAA;
  Run({0xC0, 0x30});  // PUSH 30
  EXPECT_EQ(SP(), 0x08); EXPECT_EQ(I(0x08), 0xAA);
  Run({0xD0, 0x31});  // POP 31
  EXPECT_EQ(SP(), 0x07); EXPECT_EQ(I(0x31), 0xAA);
  Run({0xC0, 0x81});  // PUSH SP pushes the incremented value
  EXPECT_EQ(I(0x08), 0x08);
  I(0x08) = 0x20;
  Run({0xD0, 0x81});  // POP SP leaves the popped value minus one
  EXPECT_EQ(SP(), 0x1F);
  SP() = 0xFF;
  Run({0xC0, 0x30});  // SP wraps within 8 bits
  EXPECT_EQ(SP(), 0x00); EXPECT_EQ(I(0x00), 0xAA);
  Run({0xD0, 0x32});
  EXPECT_EQ(SP(), 0xFF); EXPECT_EQ(I(0x32), 0xAA);
  SP() = 0x7F;
  Run({0xC0, 0x30});  // the stack runs on into the SFR bytes
  EXPECT_EQ(I(0x80), 0xAA);
}

TEST_F(Exec, SerialReceiveRule) {
  struct Case { int row_bytes0, row_bytes1; int scon, tmod; bool receives; } cases[] = {
      {0xE5, 0x99, 0x50, 0x20, true},    // MOV A,SBUF, REN, timer 1 mode 2
      {0xE5, 0x99, 0x01, 0x30, true},    // RI alone, mode 3
      {0xE5, 0x99, 0x50, 0x01, false},   // timer 1 not in the baud modes
      {0xE5, 0x99, 0x40, 0x20, false},   // neither REN nor RI
      {0xE5, 0x98, 0x50, 0x20, false},   // not SBUF
      {0xA9, 0x99, 0x50, 0x20, true},    // MOV R1,SBUF
      {0xA7, 0x99, 0x50, 0x20, true},    // MOV @R1,SBUF
      {0x25, 0x99, 0x50, 0x20, false},   // ADD A,SBUF reads the stored byte
  };
  for (const auto& c : cases) {
    ResetMachine();
    I(SFR_SCON) = uint8_t(c.scon);
    I(SFR_TMOD) = uint8_t(c.tmod);
    I(SFR_SBUF) = 0x07;
    I(1) = 0x60;
    m.SbufData = 0x141;
    Run({c.row_bytes0, c.row_bytes1});
    uint8_t got = c.row_bytes0 == 0xA9 ? I(1) : c.row_bytes0 == 0xA7 ? X(0x60) : A();
    if (c.receives) {
      EXPECT_EQ(got, 0x41) << std::hex << c.row_bytes0;
      EXPECT_EQ(m.SbufData, 0);
    } else {
      EXPECT_EQ(m.SbufData, 0x141) << std::hex << c.row_bytes0;
      if (c.row_bytes0 == 0xE5 && c.row_bytes1 == 0x99) {
        EXPECT_EQ(got, 0x07);
      }
    }
  }
  // MOV a,c with SBUF as source reads the stored byte.
  ResetMachine();
  I(SFR_SCON) = 0x50; I(SFR_TMOD) = 0x20; I(SFR_SBUF) = 0x07; m.SbufData = 0x41;
  Run({0x85, 0x99, 0x30});
  EXPECT_EQ(I(0x30), 0x07);
  EXPECT_EQ(m.SbufData, 0x41);
}

TEST_F(Exec, BitOperations) {
  PSW() = 0;
  Run({0xD3});  // SETB C
  EXPECT_EQ(PSW(), PSW_CY);
  Run({0xB3});  // CPL C
  EXPECT_EQ(PSW(), 0);
  Run({0xB3});
  Run({0xC3});  // CLR C
  EXPECT_EQ(PSW(), 0);

  Run({0xD2, 0x7F});  // SETB 2F.7
  EXPECT_EQ(I(0x2F), 0x80);
  Run({0xB2, 0x00});  // CPL 20.0
  EXPECT_EQ(I(0x20), 0x01);
  Run({0xC2, 0x7F});  // CLR 2F.7
  EXPECT_EQ(I(0x2F), 0x00);
  Run({0xD2, 0x80});  // SETB P0.0
  EXPECT_EQ(I(SFR_P0), 0x01);

  I(SFR_P1) = 0xF0;
  PSW() = PSW_CY;
  Run({0x92, 0x90});  // MOV P1.0,C
  EXPECT_EQ(I(SFR_P1), 0xF1);
  PSW() = 0;
  Run({0x92, 0x97});  // MOV P1.7,C
  EXPECT_EQ(I(SFR_P1), 0x71);
  Run({0xA2, 0x90});  // MOV C,P1.0
  EXPECT_TRUE(CY());
  PSW() = PSW_CY;
  Run({0x92, 0xD5});  // MOV PSW.5,C
  EXPECT_EQ(PSW(), PSW_CY | PSW_F0);

  struct Case { int op; int cy; int bit; int cy_out; } cases[] = {
      {0x82, 1, 1, 1}, {0x82, 1, 0, 0}, {0x82, 0, 1, 0},  // ANL C,b
      {0xB0, 1, 0, 1}, {0xB0, 1, 1, 0}, {0xB0, 0, 0, 0},  // ANL C,/b
      {0x72, 0, 0, 0}, {0x72, 0, 1, 1}, {0x72, 1, 0, 1},  // ORL C,b
      {0xA0, 0, 1, 0}, {0xA0, 0, 0, 1}, {0xA0, 1, 1, 1},  // ORL C,/b
  };
  for (const auto& c : cases) {
    PSW() = uint8_t((c.cy ? PSW_CY : 0) | PSW_AC | PSW_P);
    I(0x21) = uint8_t(c.bit ? 0x08 : 0xF7);
    Run({c.op, 0x0B});  // bit 21.3
    EXPECT_EQ(PSW(), (c.cy_out ? PSW_CY : 0) | PSW_AC | PSW_P) << std::hex << c.op;
  }
}

struct JumpCase {
  const char* what;
  std::vector<int> bytes;
  int a, cy, bit;   // A, carry, bit 20.0 before
  bool jumps;
};

TEST_F(Exec, ConditionalJumps) {
  const JumpCase cases[] = {
      {"JZ", {0x60, 0x10}, 0, 0, 0, true},   {"JZ", {0x60, 0x10}, 1, 0, 0, false},
      {"JNZ", {0x70, 0x10}, 1, 0, 0, true},  {"JNZ", {0x70, 0x10}, 0, 0, 0, false},
      {"JC", {0x40, 0x10}, 0, 1, 0, true},   {"JC", {0x40, 0x10}, 0, 0, 0, false},
      {"JNC", {0x50, 0x10}, 0, 0, 0, true},  {"JNC", {0x50, 0x10}, 0, 1, 0, false},
      {"JB", {0x20, 0x00, 0x10}, 0, 0, 1, true}, {"JB", {0x20, 0x00, 0x10}, 0, 0, 0, false},
      {"JNB", {0x30, 0x00, 0x10}, 0, 0, 0, true}, {"JNB", {0x30, 0x00, 0x10}, 0, 0, 1, false},
      {"JBC", {0x10, 0x00, 0x10}, 0, 0, 1, true}, {"JBC", {0x10, 0x00, 0x10}, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    ResetMachine();
    A() = uint8_t(c.a);
    PSW() = c.cy ? PSW_CY : 0;
    I(0x20) = uint8_t(c.bit ? 0x81 : 0x80);
    for (size_t k = 0; k < c.bytes.size(); ++k) m.RAM[AREA_ROM][0x100 + k] = uint8_t(c.bytes[k]);
    m.PC = 0x100;
    SingleStep();
    unsigned next = 0x100 + unsigned(c.bytes.size());
    EXPECT_EQ(m.PC, c.jumps ? next + 0x10 : next) << c.what;
    if (std::string(c.what) == "JBC") {
      EXPECT_EQ(I(0x20), 0x80) << "JBC clears only a set bit it jumps on";
    }
  }
}

TEST_F(Exec, CompareAndDecrementJumps) {
  struct Case { std::vector<int> bytes; int x; int y_data; int cy_in; bool jumps; bool cy; } cases[] = {
      {{0xB4, 0x20, 0x10}, 0x20, 0x20, 1, false, false},  // CJNE A,#d equal
      {{0xB4, 0x20, 0x10}, 0x10, 0x20, 0, true, true},
      {{0xB4, 0x20, 0x10}, 0x30, 0x20, 1, true, false},
      {{0xB5, 0x30, 0x10}, 0x10, 0x20, 0, true, true},     // CJNE A,30 (byte 0x30 = y)
      {{0xBA, 0x20, 0x10}, 0x10, 0x20, 0, true, true},     // CJNE R2,#20
      {{0xBA, 0x20, 0x10}, 0x20, 0x20, 1, false, false},
      {{0xB6, 0x20, 0x10}, 0x10, 0x20, 0, true, true},     // CJNE @R0,#20
      {{0xB6, 0x20, 0x10}, 0xF0, 0x20, 1, true, false},
  };
  for (const auto& c : cases) {
    ResetMachine();
    A() = uint8_t(c.x);
    I(2) = uint8_t(c.x);
    I(0) = 0x50;
    X(0x50) = uint8_t(c.x);
    I(0x50) = 0x00;  // internal byte that @R0 must not read
    I(0x30) = uint8_t(c.y_data);
    PSW() = c.cy_in ? PSW_CY : 0;
    for (size_t k = 0; k < c.bytes.size(); ++k) m.RAM[AREA_ROM][0x100 + k] = uint8_t(c.bytes[k]);
    m.PC = 0x100;
    SingleStep();
    EXPECT_EQ(m.PC, c.jumps ? 0x113u : 0x103u) << std::hex << c.bytes[0] << " x=" << c.x;
    EXPECT_EQ(CY(), c.cy) << std::hex << c.bytes[0] << " x=" << c.x;
    EXPECT_EQ(A(), c.x);
  }

  I(4) = 1;
  Run({0xDC, 0x10});  // DJNZ R4: 1 -> 0, no jump
  EXPECT_EQ(I(4), 0); EXPECT_EQ(m.PC, 0x102u);
  Run({0xDC, 0x10});  // 0 -> FF, jump
  EXPECT_EQ(I(4), 0xFF); EXPECT_EQ(m.PC, 0x112u);
  I(SFR_B) = 2; PSW() = 0;
  Run({0xD5, 0xF0, 0xFD});  // DJNZ B,0100
  EXPECT_EQ(I(SFR_B), 1); EXPECT_EQ(m.PC, 0x100u); EXPECT_EQ(PSW(), 0);
}

TEST_F(Exec, JumpsCallsReturns) {
  Run({0x02, 0x12, 0x34});  // LJMP
  EXPECT_EQ(m.PC, 0x1234u);
  Run({0x21, 0x23}, 0x0900);  // AJMP: 11-bit target, no page merge
  EXPECT_EQ(m.PC, 0x0123u);
  Run({0x80, 0xFE});  // SJMP to itself
  EXPECT_EQ(m.PC, 0x100u);
  Run({0x80, 0x80}, 0x0000);  // wraps below zero
  EXPECT_EQ(m.PC, 0xFF82u);
  A() = 0x04; I(SFR_DPH) = 0x02; I(SFR_DPL) = 0x00;
  Run({0x73});
  EXPECT_EQ(m.PC, 0x0204u);
  A() = 0x10; I(SFR_DPH) = 0xFF; I(SFR_DPL) = 0xF8;
  Run({0x73});
  EXPECT_EQ(m.PC, 0x0008u);

  SP() = 0x07;
  EXPECT_EQ(Run({0x12, 0x20, 0x00}), 46);  // LCALL 2000
  EXPECT_EQ(m.PC, 0x2000u);
  EXPECT_EQ(I(0x08), 0x03); EXPECT_EQ(I(0x09), 0x01); EXPECT_EQ(SP(), 0x09);
  EXPECT_EQ(Run({0x22}, 0x2000), 84);  // RET
  EXPECT_EQ(m.PC, 0x0103u); EXPECT_EQ(SP(), 0x07);

  EXPECT_EQ(Run({0xF1, 0x23}, 0x0900), 0);  // ACALL 0723
  EXPECT_EQ(m.PC, 0x0723u);
  EXPECT_EQ(I(0x08), 0x02); EXPECT_EQ(I(0x09), 0x09);

  struct { int before, after; } levels[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}};
  I(SFR_IE) = 0x80;  // with EA clear the check after RETI would reset the level
  for (auto l : levels) {
    SP() = 0x09; I(0x08) = 0x34; I(0x09) = 0x12;
    m.IntLevel = l.before;
    EXPECT_EQ(Run({0x32}), 85);  // RETI
    EXPECT_EQ(m.PC, 0x1234u);
    EXPECT_EQ(SP(), 0x07);
    EXPECT_EQ(m.IntLevel, l.after);
  }
}

TEST_F(Exec, GoReturnsIndexAndRunsTheStepsAfter) {
  static int draws;
  draws = 0;
  DrawOutputHook = [](int flag) { EXPECT_EQ(flag, 0); ++draws; };
  for (int idx : {73, 111, -1, 200}) EXPECT_EQ(go(idx), idx);
  EXPECT_EQ(draws, 4);
  // The interrupt check follows the output pass, also for DB and -1.
  I(SFR_IE) = 0x80;
  I(SFR_TCON) = 0x02;
  m.PC = 0x0500;
  go(-1);
  EXPECT_EQ(m.PC, 0x0003u);
  // The output pass sees the instruction's result before an interrupt.
  static uint8_t seen;
  DrawOutputHook = [](int) { seen = m.RAM[0][SFR_P1]; };
  I(SFR_TCON) = 0x02;
  m.IntLevel = 0;
  Run({0x75, 0x90, 0x42});
  EXPECT_EQ(seen, 0x42);
  EXPECT_EQ(m.PC, 0x0003u);
}

// Every row executes without touching memory outside the areas, whatever
// the operands (run under the sanitizers).
TEST_F(Exec, EveryOpcodeWithWildOperands) {
  for (int op = 0; op < 256; ++op) {
    for (int v : {0x00, 0x7F, 0x80, 0xFF}) {
      ResetMachine();
      for (unsigned a = 0; a < 256; ++a) I(a) = uint8_t(v ^ a);
      PutRom(0x2FFD, {op, v, v});
      m.PC = 0x2FFD;
      int row = SingleStep();
      EXPECT_EQ(row, OpcodeRow[op]);
      EXPECT_LE(m.PC, 0xFFFFu);
    }
  }
}

}  // namespace
