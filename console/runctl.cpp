// Run control: T (trace), P (step over calls), G (go), H (breakpoints) and
// the clock commands REPORT CLOCK, RESET and RESET CLOCK.
#include "console/runctl.h"

#include <algorithm>
#include <cmath>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "console/disasm.h"
#include "console/fieldscan.h"
#include "console/pacing.h"
#include "console/regmem.h"
#include "console/symview.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "core/step.h"
#include "core/table.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/system.h"

namespace {

constexpr int kLineSize = 80;

// Both scans walk the line with a field counter and one digit buffer whose
// write position is put back only after the start address; a field end reads
// whatever the buffer holds. `on_field` sees the counter and the value.
template <typename OnField>
void scan_fields(const char* line, OnField on_field) {
  char buf[kLineSize + 8] = "";
  size_t w = 0;
  int flag = 0;
  const size_t n = std::strlen(line);
  size_t p = 0;
  while (p < n) {
    if (is_digit((unsigned char)line[p])) {
      while (p < n && is_xdigit((unsigned char)line[p])) {
        if (w + 1 < sizeof buf) buf[w++] = line[p];
        ++p;
      }
      buf[w] = '\0';
      if (flag == 0) flag = 1;
    }
    if (p >= n || p + 1 == n || is_separator((unsigned char)line[p])) {
      if (on_field(flag, unsigned(integer(buf)))) w = 0;
    }
    if (p < n) ++p;
  }
}

void out_of_memory() { put_string("\nPC out of Memory"); }

void show_state() {
  DisplayRegister();
  PutCLines(m.PC);
  DisplayCommand(m.PC, 18);
  const std::string function = FunctionOf(m.PC);
  if (!function.empty()) PutOnLine(std::string(1, ' ') + function);
}

// The stack check (--stack-check): a push, a call or a hardware call that
// takes SP from FF to 00 stops the run. A real chip wraps there, so it is
// asked for; without it the runs take the steps as ever.
bool g_stack_check = false;
constexpr unsigned kNoOverflow = ~0u;
// The PC of the push or call that took SP past FF, or the PC that such an
// interrupt's hardware call pushed; kNoOverflow while there is none.
unsigned g_overflow_pc = kNoOverflow;

// One step, looking at the stack: SP before the instruction tells whether
// its own pushes wrap; the core counts the hardware calls that do.
int checked_step() {
  const unsigned pc = m.PC & 0xFFFF;
  const unsigned sp = IRAM(SFR_SP);
  const unsigned wraps = m.StackWrapCalls;
  const int row = DoStep();
  if ((row == ROW_PUSH && sp == 0xFF) || (IsCallRow(row) && sp >= 0xFE))
    g_overflow_pc = pc;
  else if (m.StackWrapCalls != wraps)
    g_overflow_pc = m.StackWrapPc & 0xFFFF;
  return row;
}

// The step of a run command: DoStep, or the checked step with --stack-check.
inline int run_step() { return g_stack_check ? checked_step() : DoStep(); }

// After a step: true, once it is said, when the step overflowed the stack.
bool stack_overflowed() {
  if (g_overflow_pc == kNoOverflow) return false;
  char buf[48];
  std::snprintf(buf, sizeof buf, "\nStack overflow at PC %04X", g_overflow_pc);
  put_string(buf);
  g_overflow_pc = kNoOverflow;
  return true;
}

// A breakpoint holds a 16-bit address; FFFF (-1) is the mark of one not set.
// Its low 16 bits count, whether it was stored signed or unsigned.
int breakpoint_value(unsigned addr) { return int16_t(addr & 0xFFFF) == -1 ? -1 : int(addr & 0xFFFF); }

// Counts of instructions are 64-bit on every target: a limit past 2^32
// must not wrap where a long has 32 bits.
uint64_t g_run_limit = 0;

// The instructions one run may still carry out under the limit.
class Budget {
 public:
  explicit Budget(const char* command)
      : command_(command), left_(g_run_limit ? g_run_limit : ~uint64_t(0)) {}
  // True when the run has carried out all its instructions and must stop
  // before the next one (the stop is reported once).
  bool spent() {
    if (left_ != 0) {
      --left_;
      return false;
    }
    std::fprintf(stderr, "sim51: %c stopped at the limit of %" PRIu64 " instructions (PC %04X)\n", command_[0],
                 g_run_limit, m.PC & 0xFFFFu);
    set_exit_status(3);
    return true;
  }
  // Instructions left, and n of them carried out without a spent() each.
  uint64_t left() const { return left_; }
  void used(uint64_t n) { left_ -= n; }
  // Instructions carried out so far.
  uint64_t ran() const { return start_ - left_; }
  const char* command() const { return command_; }

 private:
  const char* command_;
  uint64_t left_;
  const uint64_t start_ = left_;
};

// --stats: the run's instructions and machine cycles, told on standard
// error when the run ends. The cycles are the elapsed clock, which counts
// the pre-decoded steps too while SetCountCyclesAlways is on.
bool g_run_stats = false;

class RunStats {
 public:
  explicit RunStats(const Budget& budget) : budget_(budget), periods0_(ElapsedPeriods()) {}
  ~RunStats() {
    if (!g_run_stats) return;
    const double cycles = (ElapsedPeriods() - periods0_) / 12.0;
    std::fprintf(stderr, "sim51: %c ran %" PRIu64 " instructions, %" PRIu64 " machine cycles\n",
                 budget_.command()[0], budget_.ran(), uint64_t(std::llround(cycles)));
  }
  RunStats(const RunStats&) = delete;
  RunStats& operator=(const RunStats&) = delete;

 private:
  const Budget& budget_;
  const double periods0_;
};

bool at_breakpoint(int bp) {
  const unsigned b = unsigned(bp) & 0xFFFF;
  return b != 0xFFFF && (m.PC & 0xFFFF) == b;
}

// P at the start of a C line: runs until the next C line of the same
// function begins (calls and interrupts run through), the function
// returns, a breakpoint, Esc or the limit stops it, or the PC leaves ROM.
// The first step has been counted by the caller.
void step_c_line(unsigned start, unsigned last, Budget& budget) {
  const unsigned sp0 = IRAM(SFR_SP);
  int stop = 0;
  bool first = true;
  Pacer pace;
  while (stop == 0 && m.PC < RomSize()) {
    if (!first && budget.spent()) break;
    first = false;
    stop = CheckInput();
    run_step();
    pace.After(1);
    if (m.PC > RomSize()) out_of_memory();
    if (stack_overflowed()) stop = 1;
    if (CheckBreakPoint()) stop = 1;
    if (EndsCLineStep(m.PC, IRAM(SFR_SP), start, last, sp0)) break;
  }
}

// The addresses where a run loop's own tests have something to say: past
// `last` (its end address or the edge of program memory) and the breakpoints.
StepStops stop_addresses(unsigned last) {
  StepStops s{last, {}};
  const int bps[3] = {m.BreakPoint1, m.BreakPoint2, m.BreakPoint3};
  for (int i = 0; i < 3; ++i) {
    const unsigned b = unsigned(bps[i]) & 0xFFFF;
    s.at[i] = b == 0xFFFF ? ~0u : b;
  }
  return s;
}

inline bool reached(const StepStops& s, unsigned pc) {
  return pc > s.last || pc == s.at[0] || pc == s.at[1] || pc == s.at[2];
}

// Up to n checked steps, as StepUntil takes them: fewer when a step left PC
// at a stop address or overflowed the stack.
unsigned long checked_steps(unsigned long n, const StepStops& at) {
  unsigned long k = 0;
  while (k < n) {
    ++k;
    checked_step();
    if (g_overflow_pc != kNoOverflow || reached(at, m.PC)) break;
  }
  return k;
}

// How many steps may run without a poll each: the polls left out are sure
// to find no key (so that each key still reaches the program at the same
// instruction), CheckInput has nothing to do without one, and the budget
// covers them. 0 when the next step goes the usual way.
unsigned long quiet_steps(const Budget& budget) {
  if (InputWorksEveryPoll()) return 0;
  const unsigned long quiet = kbhit_quiet();
  return budget.left() < quiet ? (unsigned long)budget.left() : quiet;
}

// After quiet steps: the polls they left out, and their share of the budget.
void count_quiet(unsigned long n, Budget& budget) {
  kbhit_skip(n);
  budget.used(n);
}

// P over a call: the steps until the call returns, a breakpoint, Esc or the
// limit stops them, or the PC leaves ROM; with kCheck, or the stack
// overflows. The call itself has run.
template <bool kCheck>
void run_through_call(Budget& budget) {
  int row = ROW_LCALL;
  int depth = 1;
  int stop = 0;
  const StepStops at = stop_addresses(RomSize() - 1);
  // One step; false where the loop's tests below have something to say.
  auto one = [&] {
    row = kCheck ? checked_step() : DoStep();
    if (IsCallRow(row)) ++depth;
    if (row == ROW_RET) --depth;
    if (depth > 0) row = -1;  // a nested return does not end the run
    if constexpr (kCheck) {
      if (g_overflow_pc != kNoOverflow) return false;
    }
    return row != ROW_RET && !reached(at, m.PC);
  };
  Pacer pace;
  while (row != ROW_RET && m.PC < RomSize() && stop == 0) {
    if (const unsigned long quiet = pace.Clip(quiet_steps(budget))) {
      unsigned long n = 0;
      do ++n;
      while (one() && n < quiet);
      count_quiet(n, budget);
      pace.After(n);
    } else {
      if (budget.spent()) break;
      stop = CheckInput();
      one();
      pace.After(1);
    }
    if (m.PC > RomSize()) out_of_memory();
    if (kCheck && stack_overflowed()) stop = 1;
    if (CheckBreakPoint()) stop = 1;
  }
}

}  // namespace

TraceFields ScanTraceFields(const char* line) {
  TraceFields f{false, 0, 0};
  bool has_count = false;
  scan_fields(line, [&](int& fl, unsigned v) {
    if (fl == 1) {
      f.has_start = true;
      f.start = v;
      fl = 2;
      return true;
    }
    if (fl != 0) {
      f.count = v;
      has_count = true;
      ++fl;
    }
    return false;
  });
  if (!has_count || f.count == 0) f.count = 1;
  return f;
}

GoFields ScanGoFields(const char* line) {
  GoFields f{false, 0, CurrentChip->go_default_end};
  scan_fields(line, [&](int& fl, unsigned v) {
    bool reset = false;
    if (fl == 1) {
      f.has_start = true;
      f.start = v;
      fl = 2;
      reset = true;
    } else if (fl != 0) {
      f.end = v;
    }
    fl += 2;
    return reset;
  });
  return f;
}

void Trace(char* command) {
  TraceFields f = ScanTraceFields(command);
  if (f.has_start) m.PC = f.start & 0xFFFF;
  // The trace stops at the edge of program memory rather than step there.
  bool at_edge = false;
  Budget budget(command);
  RunStats stats(budget);
  for (unsigned i = 0; i < f.count; ++i) {
    if (m.PC >= RomSize()) {
      at_edge = true;
      break;
    }
    if (budget.spent()) break;
    run_step();
    show_state();
    present_if_due();  // a long trace polls no keys: keep the window current
    const bool overflowed = stack_overflowed();
    if (CheckBreakPoint() || overflowed) break;
  }
  if (at_edge || m.PC > RomSize()) out_of_memory();
  ShowOutput();
}

void Go(char* command) {
  GoFields f = ScanGoFields(command);
  if (f.has_start) m.PC = f.start & 0xFFFF;
  const unsigned end = f.end & 0xFFFF;
  put_string("\nType 'ESC' to stop program...\n");
  int stop = 0;
  Budget budget(command);
  RunStats stats(budget);
  const StepStops at = stop_addresses(std::min(end, RomSize() - 1));
  Pacer pace;
  while (m.PC <= end && stop == 0 && m.PC < RomSize()) {
    if (const unsigned long quiet = quiet_steps(budget)) {
      const unsigned long clipped = pace.Clip(quiet);
      const unsigned long n = g_stack_check ? checked_steps(clipped, at) : StepUntil(clipped, at);
      count_quiet(n, budget);  // then the tests below, as after a step
      pace.After(n);
    } else {
      if (budget.spent()) break;
      stop = CheckInput();
      run_step();
      pace.After(1);
    }
    if (m.PC > RomSize()) out_of_memory();
    if (stack_overflowed()) stop = 1;
    if (CheckBreakPoint()) stop = 1;
  }
  ShowOutput();
  show_state();
}

void Step(char* command) {
  if (std::strlen(command) > 1) {
    const char* s = command + 1;
    while (*s && !is_digit((unsigned char)*s)) ++s;
    char tok[kLineSize];
    number_token(s, tok, sizeof tok);
    m.PC = unsigned(integer(tok));
  }
  Budget budget(command);
  RunStats stats(budget);
  budget.spent();  // the first step always runs
  unsigned start, last;
  if (AtCLine(m.PC, &start, &last)) {
    step_c_line(start, last, budget);
    ShowOutput();
    show_state();
    return;
  }
  const int row = run_step();
  // A call that overflowed the stack stops there, as a breakpoint would.
  if (!stack_overflowed() && IsCallRow(row)) {
    if (g_stack_check) run_through_call<true>(budget);
    else run_through_call<false>(budget);
  }
  ShowOutput();
  show_state();
}

void SetBreak(char* string) {
  if (std::strlen(string) <= 1) return;
  const char* s = string + 1;
  while (*s && *s != ' ') ++s;
  while (*s && !is_digit((unsigned char)*s)) ++s;
  char tok[kLineSize];
  number_token(s, tok, sizeof tok);
  const unsigned addr = unsigned(integer(tok));

  const char* sel = string + 1;
  while (*sel == ' ') ++sel;
  int* bp = nullptr;
  switch (*sel) {
    case '0':
      m.BreakPoint1 = m.BreakPoint2 = m.BreakPoint3 = -1;
      put_string("Clear all break point. ");
      return;
    case '1': bp = &m.BreakPoint1; break;
    case '2': bp = &m.BreakPoint2; break;
    case '3': bp = &m.BreakPoint3; break;
    default: return;
  }
  *bp = breakpoint_value(addr);
  char hex[8];
  char buf[32];
  itoh(int(addr), hex, 4);
  std::snprintf(buf, sizeof buf, "Break Point %c :%s ", *sel, hex);
  put_string(buf);
}

int CheckBreakPoint() {
  if (at_breakpoint(m.BreakPoint1)) {
    put_string("\nBreak Point 1");
    return 1;
  }
  if (at_breakpoint(m.BreakPoint2)) {
    put_string("\nBreak Point 2");
    return 1;
  }
  if (at_breakpoint(m.BreakPoint3)) {
    put_string("\nBreak Point 3");
    return 1;
  }
  return 0;
}

void SetRunLimit(uint64_t n) { g_run_limit = n; }

void SetStackCheck(bool on) { g_stack_check = on; }

void SetRunStats(bool on) {
  g_run_stats = on;
  SetCountCyclesAlways(on);
}

void Report(char* command) {
  if (!std::strstr(command, "CLOCK")) return;
  char buf[64];
  std::snprintf(buf, sizeof buf, "\nClock : %g Sec", m.CLOCK / 1000000.0);
  put_string(buf);
}

void Reset(char* command) {
  if (std::strstr(command, "CLOCK")) {
    m.CLOCK = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "\nClock : %g", m.CLOCK);
    put_string(buf);
    return;
  }
  m.CompileFlag = 0;
  m.PC = 0;
  IRAM(SFR_SP) = 7;
  for (unsigned r : {SFR_ACC, SFR_B, SFR_IE, SFR_IP, SFR_TCON, SFR_SCON, SFR_TMOD, SFR_TH1,
                     SFR_TL1, SFR_TH0, SFR_TL0})
    IRAM(r) = 0;
  ResetChipRegisters();
  put_string("\nReset 8051 Simulator O.K.\n");
}
