#include "core/machine.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/hooks.h"

Machine m;

void (*DrawOutputHook)(int flag) = nullptr;
int (*WaitingKeyHook)() = nullptr;
unsigned (*KeysTakenHook)() = nullptr;
void (*SerialSentHook)(int byte) = nullptr;
void (*AfterStepHook)() = nullptr;
StepWatch AfterStepWatch = {};
ByteWatch DrawOutputWatch = {};
void (*FreePredecodedList)() = nullptr;

namespace {
template <size_t N>
void setpos(int (&p)[N], std::initializer_list<int> v) {
  size_t i = 0;
  for (int x : v) p[i++] = x;
}
}  // namespace

static void SetStartValues() {
  std::memset(&m, 0, sizeof m);
  std::memset(m.RAM[AREA_ROM], CurrentChip->erased_code, std::min<size_t>(RomSize(), sizeof m.RAM[AREA_ROM]));
  m.BreakPoint1 = m.BreakPoint2 = m.BreakPoint3 = -1;
  m.NUM1 = 45;
  setpos(m.Dot16Pos, {0, 0xB0, 0x90, 0xA0});
  setpos(m.Dip0Pos, {0, 0x90});
  setpos(m.Dip1Pos, {0, 0xB0});
  setpos(m.KeybPos, {0, 0x90});
  setpos(m.Seg0Pos, {0, 0x90});
  setpos(m.Seg1Pos, {0, 0xB0});
  setpos(m.Seg138Pos, {0, 0x90});
  setpos(m.Dot5Pos, {0, 0xB0, 0x90});
  setpos(m.LED0Pos, {0, 0x90});
  setpos(m.LED1Pos, {0, 0xB0});
  setpos(m.SerialPos, {0, 0x99});
  ResetChipRegisters();
}

void ResetChipRegisters() {
  if (!CurrentChip->ports_reset_high) return;
  for (unsigned p : {SFR_P0, SFR_P1, SFR_P2, SFR_P3}) m.RAM[AREA_IRAM][p] = 0xFF;
  for (unsigned r : {0xC8u, 0xC9u, 0xCAu, 0xCBu, 0xCCu, 0xCDu}) m.RAM[AREA_IRAM][r] = 0;  // timer 2
  m.IntLevel = 0;
  m.dev = Machine::Peripherals{};
  m.dev.p1 = m.dev.p3 = 0xFF;
}

void ResetMachine() {
  DrawOutputWatch.armed = false;
  if (FreePredecodedList) FreePredecodedList();
  SetStartValues();
}

namespace {
// The machine holds its start values before main() runs.
struct StartValues {
  StartValues() { SetStartValues(); }
} start_values;
}  // namespace
