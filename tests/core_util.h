// Helpers shared by the core's tests: a fresh machine per test and a way
// to put bytes into ROM and step them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/hooks.h"
#include "core/machine.h"
#include "core/step.h"

// Stops no run reaches: StepUntil runs its n steps.
inline constexpr StepStops kNoStops{0xFFFF, {0x10000, 0x10000, 0x10000}};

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

// The machine as the step tests compare it: the first `iram` bytes of area
// 0 and `xram` of external RAM, PC, the clock, the interrupt level and the
// board chip's timer routine.
struct MachineState {
  std::vector<uint8_t> ram;
  unsigned pc;
  double clock;
  int level, tc0, tc1, counter0, counter1;
  unsigned cycle0, cycle1;
  bool operator==(const MachineState&) const = default;
};
inline MachineState StateNow(unsigned iram, unsigned xram) {
  MachineState s{std::vector<uint8_t>(m.RAM[0], m.RAM[0] + iram),
                 m.PC, m.CLOCK, m.IntLevel, m.TC0, m.TC1, m.Counter0, m.Counter1, m.Cycle0, m.Cycle1};
  s.ram.insert(s.ram.end(), m.RAM[1], m.RAM[1] + xram);
  return s;
}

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
