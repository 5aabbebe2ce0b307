// Stepping: one instruction by decoding it from ROM, or from the list of
// pre-decoded nodes, then the timers; and building that list.
//
// The list stays a singly linked list of separately allocated nodes under
// CompileData0. Beside it an address-indexed table points at the node for
// each ROM address, so that a step finds its node in constant time.
#include "core/step.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "core/chip.h"
#include "core/decode_fast.h"
#include "core/decoder.h"
#include "core/exec_fast.h"
#include "core/interrupt_fast.h"
#include "core/machine.h"
#include "core/peripherals.h"
#include "core/schedule.h"
#include "core/table.h"

namespace {

// Per ROM address: the node, and its row's length and ticks kept beside the
// pointer so that the next PC does not wait for the node to be read.
struct IndexEntry {
  COMPILEDATA* node;
  uint8_t len;
  uint8_t ticks;
};
IndexEntry NodeAt[AREA_STORAGE];
// The list head the table was built for; a different head (a list changed
// behind the table's back) makes the table be rebuilt from the list.
COMPILEDATA* IndexedHead = nullptr;
bool IndexEmpty = true;

// Length and ticks of a row; the undefined opcode (-1), like anything that
// is no row, takes one byte and no time.
inline const OpInfo& Row(int row) {
  return RowInfo[unsigned(row + 1) <= unsigned(NUM_COMMANDS) ? row + 1 : 0];
}

void Enter(COMPILEDATA* n) {
  const OpInfo& info = Row(n->index);
  NodeAt[n->pc] = IndexEntry{n, info.len, info.ticks};
  IndexEmpty = false;
}

COMPILEDATA* NewNode() { return new (std::nothrow) COMPILEDATA{}; }

void ClearIndex() {
  if (!IndexEmpty) std::memset(NodeAt, 0, sizeof NodeAt);
  IndexEmpty = true;
  IndexedHead = nullptr;
}

void RebuildIndex() {
  ClearIndex();
  for (COMPILEDATA* n = m.CompileData0; n; n = n->next) {
    if (unsigned(n->pc) < RomSize() && !NodeAt[n->pc].node) Enter(n);
  }
  IndexedHead = m.CompileData0;
}

}  // namespace

COMPILEDATA* (*CompileNodeAlloc)() = NewNode;
uint64_t PredecodedCycles = 0;
bool CountPredecodedCycles = false;

namespace {
// A reset of the machine frees the list and clears the index with it.
struct FreeListOnReset {
  FreeListOnReset() { FreePredecodedList = FreeCompileList; }
} free_list_on_reset;
}  // namespace

static inline const IndexEntry* EntryAt(unsigned pc) {
  if (m.CompileData0 != IndexedHead) RebuildIndex();
  return pc < RomSize() ? &NodeAt[pc] : nullptr;
}

COMPILEDATA* CompiledNodeAt(unsigned pc) {
  const IndexEntry* e = EntryAt(pc);
  return e ? e->node : nullptr;
}

namespace {

// The steps work on `pc` and `clock`: copies kept in registers across a run
// (the rows read nothing else of them), written back to the machine before
// anything runs out of line and at the end, and read again after it.
template <class Call>
[[gnu::always_inline]] inline void OutOfLine(unsigned& pc, double& clock, Call call) {
  m.PC = pc;
  m.CLOCK = clock;
  call();
  pc = m.PC;
  clock = m.CLOCK;
}

// The bytes that decide what the board chip's interrupt and timer checks
// do: IE, TCON, TMOD and the request flags of SCON (TI, RI). While no timer
// runs, no counter input is on and no enabled request waits (with EA clear,
// none does), the checks only keep IntLevel (at 0 while EA is clear) and
// TC0/TC1 as TMOD says; a run keeps these bytes as `quiet` once the checks
// have settled that, and skips the checks while the bytes stay the same
// and nothing runs out of line (which is what can change the counters and
// raise a request). kNotQuiet: none kept (no value of the bytes is it).
constexpr uint32_t kNotQuiet = ~uint32_t(0);
inline uint32_t ControlBytes() {
  const uint8_t* r = m.RAM[AREA_IRAM];
  return uint32_t(r[SFR_IE]) | uint32_t(r[SFR_TCON]) << 8 | uint32_t(r[SFR_TMOD]) << 16 |
         uint32_t(r[SFR_SCON] & 0x03) << 24;
}
// With the interrupt check just found not due (so with EA set no enabled
// request waits): whether the timer check has nothing to do either.
inline bool ChecksSettled() {
  return !m.Counter0 && !m.Counter1 && !(m.RAM[AREA_IRAM][SFR_TCON] & 0x50);
}

// The output watch in the executor's terms. A byte of the watch that only
// out-of-line code can change (area 0 beyond its 256 bytes, ROM, a byte of
// the board's own) needs no mark; one that an instruction writes without
// naming it (A, B, PSW, SP, DPTR, R0-R7 of any bank; on a chip with
// internal_indirect also internal RAM, which @Ri and the stack reach) makes
// every instruction look, as does a watch that is not armed. On the 8052
// the timers, the serial port and an interrupt's call change bytes too: the
// instruction after one of them ran looks (see Finish).
struct MappedWatch {
  const uint8_t* at[ByteWatch::kMax];
  int n;  // entries looked at: w.n, at least kFixed
  bool armed;
  bool hooked;
  unsigned carry;  // kWroteOutput when every instruction must be looked at
};
MappedWatch Mapped{{}, -1, false, false, 0};

constexpr bool WrittenUnnamed(unsigned a) {
  return a < 0x20 || a == SFR_SP || a == SFR_DPL || a == SFR_DPH || a == SFR_PSW ||
         a == SFR_ACC || a == SFR_B;
}
// An area 0 byte (0x000-0x1FF) that @Ri or the stack write on a chip with
// internal_indirect: the lower 128 bytes and the upper ones kept from 0x180.
constexpr bool WrittenIndirectly(uintptr_t a) { return a < 0x80 || (a >= 0x180 && a < 0x200); }

inline int WatchedEntries(const ByteWatch& w) { return w.n > ByteWatch::kFixed ? w.n : ByteWatch::kFixed; }

inline bool AsMapped(const ByteWatch& w) {
  if (w.armed != Mapped.armed || (DrawOutputHook != nullptr) != Mapped.hooked ||
      WatchedEntries(w) != Mapped.n)
    return false;
  for (int i = 0; i < Mapped.n; ++i)
    if (w.at[i] != Mapped.at[i]) return false;
  return true;
}

// Brings ExecWriteMarks and Mapped.carry up to date with DrawOutputWatch
// and the hook; the control bytes (IE, TCON, TMOD, SCON) are always marked.
[[gnu::noinline]] void RemapOutputWatch() {
  const ByteWatch& w = DrawOutputWatch;
  Mapped.n = WatchedEntries(w);
  for (int i = 0; i < Mapped.n; ++i) Mapped.at[i] = w.at[i];
  Mapped.armed = w.armed;
  Mapped.hooked = DrawOutputHook != nullptr;

  WriteMarks& marks = ExecWriteMarks;
  std::memset(marks.direct, 0, sizeof marks.direct);
  for (unsigned a : {SFR_IE, SFR_TCON, SFR_TMOD, SFR_SCON}) marks.direct[a] = kWroteControl;
  marks.xram = 0;
  Mapped.carry = 0;
  if (!Mapped.hooked) return;
  if (!Mapped.armed) {
    Mapped.carry = kWroteOutput;
    return;
  }
  const uintptr_t iram = reinterpret_cast<uintptr_t>(m.RAM[AREA_IRAM]);
  const uintptr_t xram = reinterpret_cast<uintptr_t>(m.RAM[AREA_XRAM]);
  for (int i = 0; i < Mapped.n; ++i) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(w.at[i]);
    if (CurrentChip->internal_indirect && WrittenIndirectly(p - iram)) Mapped.carry = kWroteOutput;
    if (p - iram < 0x100) {
      const unsigned a = unsigned(p - iram);
      if (WrittenUnnamed(a)) Mapped.carry = kWroteOutput;
      marks.direct[a] |= kWroteOutput;
    } else if (p - xram < AREA_STORAGE) {
      marks.xram = kWroteOutput;
    }
  }
}

inline void MapOutputWatch() {
  if (!AsMapped(DrawOutputWatch)) RemapOutputWatch();
}

// What a run of board-chip steps carries from one step to the next: the
// control bytes as the checks last settled them (see ControlBytes), and the
// bits every step looks at whatever it wrote.
struct RunState {
  uint32_t quiet;
  unsigned carry;
  // The board chip's timer routine is deferred (BoardTimersQuietCycles):
  // each step takes its cycles from m.DeferLeft, whatever it wrote.
  bool timing;
};
// What a run of 8052 steps carries besides: m.DeferLeft kept in a register
// while the interrupt check would find nothing again (no hold, and the last
// check polled none or was not due), else 0. A step that wrote nothing to
// the peripherals and ends inside the deferral only takes its cycles off it
// (and stores it for the next instruction's access to a marked byte);
// anything else that changes m.DeferLeft makes the next step go through
// PeripheralsAfter, which reads it again.
struct RunState8052 : RunState {
  unsigned left;
};
template <const Chip& C>
using RunStateOf = std::conditional_t<C.datasheet_peripherals, RunState8052, RunState>;

// A step that looks at everything after its instruction: a single step,
// and the first of a run.
template <const Chip& C>
inline RunStateOf<C> LookAtAll() {
  if constexpr (C.datasheet_peripherals) {
    MarkP1Pins();
    return RunState8052{{kNotQuiet, kWroteAll, false}, m.DeferLeft};
  } else
    return RunState{kNotQuiet, kWroteAll, false};
}

// Starts a run: the watch mapped, and the first step looking at everything.
template <const Chip& C>
inline RunStateOf<C> StartRun() {
  MapOutputWatch();
  return LookAtAll<C>();
}

// What follows an instruction of `ticks` machine cycles on chip C that
// wrote `wrote` (with the bits carried in); with kObserved, the after-step
// watch looks at it last. Out-of-line code finds the work a run defers
// done (SettleDeferred, core/schedule.h).
template <const Chip& C, bool kObserved>
[[gnu::always_inline]] inline void Finish(unsigned ticks, unsigned& pc, double& clock, unsigned wrote,
                                          RunStateOf<C>& s) {
  // Code out of line: the output pass, which may rewire or disarm the watch
  // (and keeps its own writes in `was`); the interrupt and timer checks,
  // which may change watched bytes; the after-step hook, which may do both.
  bool rewatch = false, ran = false;
  if constexpr (C.datasheet_peripherals) {
    if (!wrote && ticks < s.left) {
      s.left -= ticks;
      m.DeferLeft = s.left;
    } else {
      const unsigned did = PeripheralsAfter<C>(wrote, ticks, pc, clock);
      ran = did & kPeripheralsRan;
      rewatch = did & kOutputPassRan;
      s.left = PeripheralsCheckFindsNothing() ? m.DeferLeft : 0;
    }
  } else {
    // The timer routine's cycles wait while they would only count
    // (s.timing); they run with those of the instruction in which a timer
    // overflows, or that follows code which settled them (m.DeferLeft 0):
    // that instruction goes through the checks.
    auto end_timing = [&s, &wrote] {
      s.timing = false;
      s.quiet = kNotQuiet;
      wrote |= kWroteControl;
    };
    if (s.timing && !(ticks < m.DeferLeft && ticks <= m.DeferTicks)) end_timing();
    bool timed = false;
    if (wrote) {
      if ((wrote & kWroteOutput) && OutputPassDue()) {
        // A deferral that the pass settles ends here: the checks run. With
        // none, what the pass changes of the control bytes (TI) is seen by
        // their compare below, as after any instruction.
        const bool settles = m.DeferSpan != 0;
        OutOfLine(pc, clock, [] {
          SettleDeferred();
          DrawOutputHook(0);
        });
        if (settles) s.quiet = kNotQuiet;
        rewatch = true;
      }
      if ((wrote & kWroteControl || rewatch) && ControlBytes() != s.quiet) {
        bool called = false;
        if (InterruptCheckDue()) {
          OutOfLine(pc, clock, [] {
            SettleDeferred();
            CheckInterrupt();
          });
          called = true;
        }
        if (!TimerCheckDue()) {
          s.timing = false;
        } else if (s.timing && ticks < m.DeferLeft) {
          m.DeferLeft -= ticks;
          timed = true;
        } else {
          OutOfLine(pc, clock, [ticks] {
            CatchUpDeferred();
            CheckTimerCounter(int(ticks));
            StartDeferral(BoardTimersQuietCycles());
          });
          s.timing = m.DeferLeft > 0;
          called = timed = true;
        }
        // Quiet while the bytes stay as they are: with the checks settled,
        // or with the timers deferred and EA clear (the interrupt check
        // would only keep IntLevel at 0, as it has).
        s.quiet = (!called && ChecksSettled()) || (s.timing && !(m.RAM[AREA_IRAM][SFR_IE] & 0x80))
                      ? ControlBytes()
                      : kNotQuiet;
        ran |= called;
      }
    }
    if (s.timing && !timed) m.DeferLeft -= ticks;
  }
  if constexpr (kObserved) {
    AfterStepWatch.cycles += ticks;
    if (StepWatchChanged()) {
      OutOfLine(pc, clock, [] {
        SettleDeferred();
        AfterStepHook();
      });
      s.quiet = kNotQuiet;
      if constexpr (C.datasheet_peripherals) {
        s.left = 0;  // settled: m.DeferLeft is 0
        MarkP1Pins();
      }
      rewatch = ran = true;
    }
  }
  // Nothing written and nothing run: the carry stays empty.
  if (wrote || ran) {
    if (rewatch) MapOutputWatch();
    if constexpr (C.datasheet_peripherals)
      s.carry = Mapped.carry | (ran ? kWroteOutput : 0u);
    else
      s.carry = Mapped.carry | (s.quiet == kNotQuiet ? kWroteControl : 0u) | (ran ? kWroteOutput : 0u);
  }
}

// What the bit rows of a step of `ticks` machine cycles do before they read
// their bit: on the 8052 the first cycle where it matters
// (PeripheralsBeforeBit), which marks `wrote` so that Finish has
// PeripheralsAfter run the others; nothing on the board chip.
struct BeforeBit8052 {
  int row;
  unsigned ticks, left;
  [[gnu::always_inline]] void operator()(unsigned& wrote) const {
    if (PeripheralsBeforeBit(row == 39, ticks, left)) wrote |= kWroteControl;
  }
};
template <const Chip& C>
[[gnu::always_inline]] inline auto BeforeBit(int row, unsigned ticks, const RunStateOf<C>& s) {
  if constexpr (C.datasheet_peripherals)
    return BeforeBit8052{row, ticks, s.left};
  else
    return NothingBeforeBit{};
}

template <const Chip& C, bool O>
[[gnu::always_inline]] inline int DecodedStep(unsigned& pc, double& clock, RunStateOf<C>& s) {
  const unsigned at = pc;
  uint8_t b0, b1, b2;
  FetchBytes(at, b0, b1, b2);
  const OpInfo op = OpTable[b0];
  pc = (at + op.len) & 0xFFFF;
  clock += op.time;
  unsigned wrote = s.carry;
  ExecuteRow<C, true>(pc, op.row, at, b0, b1, b2, wrote, BeforeBit<C>(op.row, op.ticks, s));
  Finish<C, O>(op.ticks, pc, clock, wrote, s);
  return op.row;
}

template <const Chip& C, bool O>
[[gnu::always_inline]] inline int PredecodedStep(const IndexEntry& e, unsigned& pc, double& clock,
                                                    RunStateOf<C>& s) {
  const COMPILEDATA* n = e.node;
  pc = (pc + e.len) & 0xFFFF;
  LoadOperands(*n);
  const int row = n->index;
  if constexpr (C.clock_on_predecoded) clock += Row(row).time;
  unsigned wrote = s.carry;
  ExecuteRow<C, false>(pc, row, 0, 0, 0, 0, wrote, BeforeBit<C>(row, e.ticks, s));
  Finish<C, O>(e.ticks, pc, clock, wrote, s);
  return row;
}

template <const Chip& C, bool O>
[[gnu::always_inline]] inline int StepAt(unsigned& pc, double& clock, RunStateOf<C>& s) {
  if (m.CompileFlag == 1) {
    const IndexEntry* e = EntryAt(pc);
    if (e && e->node) return PredecodedStep<C, O>(*e, pc, clock, s);
  }
  return DecodedStep<C, O>(pc, clock, s);
}

inline bool Reached(const StepStops& s, unsigned pc) {
  return pc > s.last || pc == s.at[0] || pc == s.at[1] || pc == s.at[2];
}

// The machine cycles of the step at pc that the clock leaves out: those of
// a pre-decoded step on a chip whose clock such steps do not add to.
template <const Chip& C>
[[gnu::always_inline]] inline unsigned UnclockedTicks(unsigned pc) {
  if constexpr (C.clock_on_predecoded) {
    return 0;
  } else {
    if (m.CompileFlag != 1) return 0;
    const IndexEntry* e = EntryAt(pc);
    return e && e->node ? e->ticks : 0;
  }
}

// The steps of StepLoop from the pre-decoded list, counting the cycles that
// the clock leaves out (PredecodedCycles); a loop of its own, so that the
// usual one stays as it is.
template <const Chip& C, bool O>
[[gnu::noinline, gnu::cold]] unsigned long CountedStepLoop(unsigned long n, const StepStops& stops, unsigned& pc,
                                                double& clock) {
  const StepStops s = stops;
  RunStateOf<C> run = StartRun<C>();
  unsigned long k = 0;
  uint64_t unclocked = 0;
  do ++k, unclocked += UnclockedTicks<C>(pc), StepAt<C, O>(pc, clock, run);
  while (k < n && !Reached(s, pc));
  PredecodedCycles += unclocked;
  return k;
}

// Steps in a loop of their own, so that a long run pays no call per step.
template <const Chip& C, bool O>
[[gnu::always_inline]] inline unsigned long StepLoop(unsigned long n, const StepStops& stops,
                                                     unsigned& pc, double& clock) {
  const StepStops s = stops;  // a copy that no store of a step can reach
  RunStateOf<C> run = StartRun<C>();
  unsigned long k = 0;
  if (m.CompileFlag == 1) {
    do ++k, StepAt<C, O>(pc, clock, run);
    while (k < n && !Reached(s, pc));
  } else {
    do ++k, DecodedStep<C, O>(pc, clock, run);
    while (k < n && !Reached(s, pc));
  }
  return k;
}

// Each entry runs on the registers the steps work on (see OutOfLine).
#define SIM51_ON_REGISTERS(C, ...) \
  unsigned pc = m.PC;              \
  double clock = m.CLOCK;          \
  const auto r = __VA_ARGS__;      \
  m.PC = pc;                       \
  m.CLOCK = clock;                 \
  return r;

template <const Chip& C, bool O>
int SingleStepFor() {
  RunStateOf<C> run = LookAtAll<C>();
  SIM51_ON_REGISTERS(C, DecodedStep<C, O>(pc, clock, run));
}

template <const Chip& C, bool O>
int DoStepFor() {
  RunStateOf<C> run = LookAtAll<C>();
  SIM51_ON_REGISTERS(C, StepAt<C, O>(pc, clock, run));
}

template <const Chip& C, bool O>
unsigned long StepUntilFor(unsigned long n, const StepStops& s) {
  SIM51_ON_REGISTERS(C, StepLoop<C, O>(n, s, pc, clock));
}

// Steps that count the cycles the clock leaves out, where there are any.
template <const Chip& C, bool O>
[[gnu::cold]] unsigned long CountingStepUntilFor(unsigned long n, const StepStops& s) {
  if (C.clock_on_predecoded || m.CompileFlag != 1) return StepUntilFor<C, O>(n, s);
  SIM51_ON_REGISTERS(C, CountedStepLoop<C, O>(n, s, pc, clock));
}

template <const Chip& C, bool O>
[[gnu::cold]] int CountingDoStepFor() {
  PredecodedCycles += UnclockedTicks<C>(m.PC);
  return DoStepFor<C, O>();
}
#undef SIM51_ON_REGISTERS

int (*SingleStepFn)() = SingleStepFor<kBoardChip, false>;
int (*DoStepFn)() = DoStepFor<kBoardChip, false>;
unsigned long (*StepUntilFn)(unsigned long, const StepStops&) = StepUntilFor<kBoardChip, false>;

template <const Chip& C, bool O>
void PickSteps() {
  SingleStepFn = SingleStepFor<C, O>;
  DoStepFn = CountPredecodedCycles ? CountingDoStepFor<C, O> : DoStepFor<C, O>;
  StepUntilFn = CountPredecodedCycles ? CountingStepUntilFor<C, O> : StepUntilFor<C, O>;
}

// Picks the steps built for `chip`, with the call of AfterStepHook when that
// is set.
void SelectStep(const Chip& chip) {
  const bool observed = AfterStepHook != nullptr;
  MarkDeferredBytes(chip);
  Mapped.n = -1;  // the watch's mapping depends on the chip
  if (chip.datasheet_peripherals) {
    if (observed) PickSteps<kChip8052, true>();
    else PickSteps<kChip8052, false>();
  } else {
    if (observed) PickSteps<kBoardChip, true>();
    else PickSteps<kBoardChip, false>();
  }
}

}  // namespace

// Each step and run leaves the machine up to date for whoever looks next
// (the console, a test, the next run's first instruction).
int SingleStep() {
  const int row = SingleStepFn();
  SettleDeferred();
  return row;
}
int DoStep() {
  const int row = DoStepFn();
  SettleDeferred();
  return row;
}
unsigned long StepUntil(unsigned long n, const StepStops& s) {
  if (!n) return 0;
  const unsigned long k = StepUntilFn(n, s);
  SettleDeferred();
  return k;
}

void SetCountPredecodedCycles(bool on) {
  if (on == CountPredecodedCycles) return;
  CountPredecodedCycles = on;
  SelectStep(*CurrentChip);
}

void SetAfterStepHook(void (*hook)()) {
  AfterStepHook = hook;
  SelectStep(*CurrentChip);
}

void SelectChip(const Chip& chip) {
  CurrentChip = &chip;
  SelectStep(chip);
  BuildOpcodeTable();  // the chip's instruction times
  ResetMachine();
}

void FreeCompileList() {
  COMPILEDATA* n = m.CompileData0;
  while (n) {
    COMPILEDATA* next = n->next;
    delete n;
    n = next;
  }
  m.CompileData0 = nullptr;
  ClearIndex();
}

bool CompileRange(unsigned start, unsigned end) {
  const unsigned saved_pc = m.PC;
  FreeCompileList();
  COMPILEDATA** tail = &m.CompileData0;
  for (unsigned pc = start; pc <= end && pc < RomSize();) {
    const int row = FindRow(pc);
    if (row >= 0) DecodeOperands(row, pc);
    COMPILEDATA* n = CompileNodeAlloc();
    if (!n) {
      FreeCompileList();
      m.CompileFlag = 0;
      m.PC = saved_pc;
      return false;
    }
    n->pc = int(pc);
    n->shortaddress = int(m.ShortAddress);
    n->shortaddress1 = int(m.ShortAddress1);
    n->shortaddress2 = int(m.ShortAddress2);
    n->longaddress = int(m.LongAddress);
    n->data = int(m.Data);
    n->bite = m.Bite;
    n->index = row;
    n->ri = m.Ri;
    n->bank = m.BANK;
    n->next = nullptr;
    *tail = n;
    tail = &n->next;
    Enter(n);
    pc += Row(row).len;
  }
  IndexedHead = m.CompileData0;
  m.PC = saved_pc;
  m.CompileFlag = 1;
  return true;
}
