// Simulated instructions per second: the decode path, the pre-decoded path
// and, beside them, the table-search reference (row search over bit texts
// and the text-building decoder for every step), all on the same program
// with the default board wired to the output pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

#include "board/console.h"
#include "board/output.h"
#include "core/decoder.h"
#include "core/exec.h"
#include "core/hooks.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/step.h"
#include "core/table.h"
#include "platform/surface.h"

namespace {

// A loop that keeps a counter in internal RAM and bumps P1 only every 256
// rounds, so the board's pass has work now and then:
//   0100 MOV R0,#30     78 30
//   0102 MOV R2,#00     7A 00
//   0104 INC R0         08
//   0105 MOV A,30       E5 30
//   0107 ADD A,#1       24 01
//   0109 MOV 30,A       F5 30
//   010B DJNZ R2,0104   DA F7
//   010D INC P1         05 90
//   010F SJMP 0104      80 F3
constexpr unsigned kStart = 0x100, kEnd = 0x110;

// board: 1 wires the board's output pass (the program as it runs), 0 leaves
// the hook empty to show the core's own share.
void Setup(bool compiled, bool board) {
  ResetMachine();
  m.RAM[AREA_IRAM][SFR_SP] = 7;
  unsigned at = kStart;
  for (int b : {0x78, 0x30, 0x7A, 0x00, 0x08, 0xE5, 0x30, 0x24, 0x01, 0xF5, 0x30, 0xDA, 0xF7,
                0x05, 0x90, 0x80, 0xF3})
    m.RAM[AREA_ROM][at++] = uint8_t(b);
  m.PC = kStart;
  gfx_reset();
  ResetOutput();
  DrawOutputHook = board ? OutputAfterInstruction : nullptr;
  DrawOutput(1);
  if (compiled) CompileRange(kStart, kEnd);
}

constexpr int kBatch = 1000;

void BM_DecodePath(benchmark::State& state) {
  Setup(false, state.range(0));
  for (auto _ : state)
    for (int k = 0; k < kBatch; ++k) DoStep();
  benchmark::DoNotOptimize(m.RAM[AREA_IRAM][SFR_P1]);
  state.SetItemsProcessed(state.iterations() * kBatch);
  FreeCompileList();
}
BENCHMARK(BM_DecodePath)->ArgName("board")->Arg(1)->Arg(0);

void BM_PredecodedPath(benchmark::State& state) {
  Setup(true, state.range(0));
  for (auto _ : state)
    for (int k = 0; k < kBatch; ++k) DoStep();
  benchmark::DoNotOptimize(m.RAM[AREA_IRAM][SFR_P1]);
  state.SetItemsProcessed(state.iterations() * kBatch);
  FreeCompileList();
}
BENCHMARK(BM_PredecodedPath)->ArgName("board")->Arg(1)->Arg(0);

// The step as the instruction table defines it: search the rows for the
// byte at PC, then build operands and text with GetCommand, then go.
int ReferenceStep() {
  int row = SearchRow(MemRead(AREA_ROM, m.PC));
  unsigned old_pc = m.PC;
  int bytes = row >= 0 ? Command[row].byte : 1;
  int time = row >= 0 ? Command[row].time : 0;
  m.PC = (m.PC + unsigned(bytes)) & 0xFFFF;
  m.CLOCK += time;
  char text[64];
  if (row >= 0) GetCommand(row, old_pc, text);
  int r = go(row);
  CheckTimerCounter(time / 12);
  return r;
}

void BM_TableSearchReference(benchmark::State& state) {
  Setup(false, state.range(0));
  for (auto _ : state)
    for (int k = 0; k < kBatch; ++k) ReferenceStep();
  benchmark::DoNotOptimize(m.RAM[AREA_IRAM][SFR_P1]);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TableSearchReference)->ArgName("board")->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
