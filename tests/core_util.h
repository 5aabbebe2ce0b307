// Helpers shared by the core's tests: a fresh machine per test and a way
// to put bytes into ROM and step them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/hooks.h"
#include "core/machine.h"
#include "core/step.h"

inline void PutRom(unsigned at, std::initializer_list<int> bytes) {
  for (int b : bytes) MemWrite(AREA_ROM, at++, uint8_t(b));
}

inline uint8_t& A() { return m.RAM[0][SFR_ACC]; }
inline uint8_t& PSW() { return m.RAM[0][SFR_PSW]; }
inline uint8_t& SP() { return m.RAM[0][SFR_SP]; }
inline uint8_t& I(unsigned a) { return m.RAM[0][a]; }
inline uint8_t& X(unsigned a) { return m.RAM[1][a]; }
inline bool CY() { return PSW() & PSW_CY; }
inline bool AC() { return PSW() & PSW_AC; }
inline bool OV() { return PSW() & PSW_OV; }

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    DrawOutputHook = nullptr;
    WaitingKeyHook = nullptr;
    KeysTakenHook = nullptr;
    SP() = 7;
  }
  void TearDown() override {
    ResetMachine();
    DrawOutputHook = nullptr;
    WaitingKeyHook = nullptr;
    KeysTakenHook = nullptr;
  }
  // Puts one instruction at `at` and steps it by decoding; returns the row.
  int Run(std::initializer_list<int> bytes, unsigned at = 0x100) {
    PutRom(at, bytes);
    m.PC = at;
    return SingleStep();
  }
};

// The same on the 8052 of the data sheet, the board chip again afterwards.
class Chip8052Test : public CoreTest {
 protected:
  void SetUp() override {
    SelectChip(kChip8052);
    CoreTest::SetUp();
  }
  void TearDown() override {
    CoreTest::TearDown();
    SelectChip(kBoardChip);
  }
};
