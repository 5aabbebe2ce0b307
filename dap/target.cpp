// The program under the debugger (target.h): launch, the run loop and the
// C lines it steps by.
#include "dap/target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/board.h"
#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "board/serial_files.h"
#include "console/hex_io.h"
#include "console/hexfile.h"
#include "console/pacing.h"
#include "core/chip.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "core/step.h"
#include "core/table.h"
#include "core/writes.h"
#include "dap/text.h"
#include "debug/debuginfo.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/system.h"

namespace {

// Instructions between two looks at the outside world (the client's
// messages, the serial bytes to pass on) during a run.
constexpr unsigned long kSlice = 4096;

bool g_window = false;
std::string g_serial;  // bytes sent, not yet taken
void (*g_serial_before)(int byte) = nullptr;

void serial_sent(int byte) {
  if (CurrentChip->datasheet_peripherals) ShowSentByte(byte);
  g_serial.push_back(char(byte));
  if (g_serial_before) g_serial_before(byte);
}

std::string* g_said = nullptr;
void say(const char* s) {
  if (g_said) *g_said += s;
}
void no_answer(char* s) { s[0] = '\0'; }

// The instruction at pc jumps to itself (SJMP $, AJMP $, LJMP $).
bool jumps_to_itself(unsigned pc) {
  const uint8_t b0 = MemRead(AREA_ROM, pc);
  if (b0 != 0x80 && b0 != 0x02 && (b0 & 0x1F) != 0x01) return false;
  const uint8_t b1 = MemRead(AREA_ROM, (pc + 1) & 0xFFFF);
  const uint8_t b2 = MemRead(AREA_ROM, (pc + 2) & 0xFFFF);
  if (b0 == 0x80 && b1 == 0xFE) return true;
  if (b0 == 0x02 && ((unsigned(b1) << 8) | b2) == pc) return true;
  if ((b0 & 0x1F) == 0x01) {
    const unsigned target = ((pc + 2) & 0xF800) | (unsigned(b0 >> 5) << 8) | b1;
    return target == pc;
  }
  return false;
}

}  // namespace

bool StartMachineView(bool window) {
  BelowConsoleHook = DrawBoardBelow;
  DrawOutputHook = OutputAfterInstruction;
  g_serial_before = SerialSentHook;
  SerialSentHook = serial_sent;
  g_window = window && graphics_start() == 0;
  if (!g_window) {
    // No window: the screen is kept in memory.
    PlatformOptions opts = platform_options();
    opts.headless = true;
    std::string err;
    platform_setup(opts, &err);
    graphics_start();
  } else {
    WaitingKeyHook = peekch;
    KeysTakenHook = key_serial;
  }
  ClrScr();
  Redraw(1);
  return g_window;
}

bool Target::Launch(const LaunchArgs& args, std::string* err, std::string* said) {
  args_ = args;
  if (!args_.cwd.empty() && chdir(args_.cwd.c_str()) != 0) {
    *err = "cannot change to the folder " + args_.cwd + ": " + std::strerror(errno);
    return false;
  }
  if (args_.program.empty()) {
    *err = "launch needs \"program\": the HEX file to debug";
    return false;
  }
  struct stat st;
  if (stat(args_.program.c_str(), &st) != 0) {
    *err = "cannot find the HEX file " + args_.program + ": " + std::strerror(errno);
    return false;
  }
  if (args_.clock_mhz < 0 || args_.clock_mhz > 1000) {
    *err = "\"clock\" must be a frequency in MHz above 0 and up to 1000";
    return false;
  }
  if (args_.clock_mhz > 0) SetRunClockMHz(args_.clock_mhz);
  launched_ = Load(err, said);
  return launched_;
}

bool Target::Restart(std::string* err, std::string* said) {
  if (!launched_) {
    *err = "nothing was launched";
    return false;
  }
  launched_ = Load(err, said);
  return launched_;
}

bool Target::Load(std::string* err, std::string* said) {
  SelectChip(args_.standard ? *StandardChip : kBoardChip);
  ResetChipRegisters();
  IRAM(SFR_SP) = 7;
  ResetDebugInfo();
  if (!args_.symbols.empty()) {
    if (!LoadSymbolFile(args_.symbols, err)) return false;
    dbg.pinned = true;
  }
  const CmdIO before = cmdio;
  std::string text;
  g_said = &text;
  cmdio = {say, no_answer};
  const bool whole = LoadHexFile(args_.program.c_str());
  cmdio = before;
  g_said = nullptr;
  // The console's lines, without their leading line breaks.
  while (!text.empty() && text[0] == '\n') text.erase(0, 1);
  if (said) *said = text;
  if (!whole && text.find("Load Complete") == std::string::npos) {
    *err = text.empty() ? "cannot load " + args_.program : text;
    return false;
  }
  if (!args_.serial_input.empty() && !SerialInOpen(args_.serial_input, err)) return false;
  g_serial.clear();
  IndexLines();
  Show();
  return true;
}

void Target::IndexLines() {
  std::fill(line_start_.begin(), line_start_.end(), 0);
  for (const CLine& l : dbg.lines.Lines()) line_start_[l.addr & 0xFFFF] = 1;
  for (unsigned a = 0; a < RomSize(); ++a)
    if (!line_start_[a] && dbg.program.IsLineStart(a)) line_start_[a] = 1;
  any_lines_ = std::find(line_start_.begin(), line_start_.end(), 1) != line_start_.end();
  main_ret_ = ~0u;
  unsigned start, last;
  if (const CFunction* f = dbg.program.FunctionNamed("main"); f && f->has_range) {
    main_ret_ = f->end;
  } else if (const Symbol* s = dbg.symbols.Find("_main");
             s && s->space == Space::Code && dbg.symbols.FunctionRange(s->addr, &start, &last)) {
    main_ret_ = last;
  }
}

bool Target::LineOf(unsigned addr, std::string* file, unsigned* line) const {
  CSourceLine l;
  if (dbg.program.LineAt(addr, &l)) {
    *file = l.file;
    *line = l.line;
    return true;
  }
  if (!dbg.program.Empty()) return false;
  // The .cdb's line table: the nearest line start at or below the address
  // within the function that holds it.
  unsigned start = 0, last = 0;
  if (!dbg.symbols.FunctionRange(addr, &start, &last)) return false;
  const CLine* best = nullptr;
  for (const CLine& c : dbg.lines.Lines())
    if (c.addr <= addr && c.addr >= start && (!best || c.addr > best->addr || (c.addr == best->addr && c.line > best->line)))
      best = &c;
  if (!best) return false;
  *file = dbg.lines.FileName(best->file);
  *line = best->line;
  return true;
}

std::vector<unsigned> Target::LineAddresses(const std::string& file, unsigned line, unsigned* used) const {
  unsigned got = line;
  std::vector<unsigned> out = dbg.program.LineAddresses(file, line, &got);
  if (!out.empty() || !dbg.program.Empty()) {
    if (used) *used = got;
    return out;
  }
  // The .cdb's line table: a file by its name or its last part; a line with
  // no code moves to the next line of that file that has some.
  auto last_part = [](const std::string& s) {
    const size_t slash = s.find_last_of("/\\");
    return slash == std::string::npos ? s : s.substr(slash + 1);
  };
  const std::string want = last_part(file);
  unsigned best = ~0u;
  for (const CLine& c : dbg.lines.Lines()) {
    const std::string& name = dbg.lines.FileName(c.file);
    if (name != file && last_part(name) != want) continue;
    if (c.line >= line && c.line < best) best = c.line;
  }
  // Moving is only for a few lines (a blank line or a comment before code),
  // not into another function far below.
  if (best == ~0u || best > line + 20) return {};
  for (const CLine& c : dbg.lines.Lines()) {
    const std::string& name = dbg.lines.FileName(c.file);
    if (c.line == best && (name == file || last_part(name) == want) &&
        std::find(out.begin(), out.end(), c.addr) == out.end())
      out.push_back(c.addr);
  }
  if (used) *used = best;
  return out;
}

bool Target::ExitAt(unsigned pc, int* code) const {
  *code = 0;
  if (pc == main_ret_ && MemRead(AREA_ROM, pc) == 0x22) return true;  // main's RET
  // Nothing can take it anywhere else: no interrupt is enabled.
  return !(IRAM(SFR_IE) & 0x80) && jumps_to_itself(pc);
}

bool Target::Ended() const {
  int code;
  return launched_ && ExitAt(m.PC & 0xFFFF, &code);
}

std::string Target::TakeSerial() {
  std::string out;
  out.swap(g_serial);
  return out;
}

void Target::Show() {
  ShowOutput();
  if (g_window) present_if_due();
}

bool Target::DataStop(unsigned pc, int row, int level, const Writes& writes, MemoryAccess& mem, StopInfo* stop) {
  const DataBreakpoint* d = breaks_.Written(writes);
  std::string how;
  if (d) {
    // Every write stops, of the value the byte holds already too.
    how = " written by the instruction at " + HexText(pc & 0xFFFF, 4, "");
    std::string file;
    unsigned line = 0;
    if (LineOf(pc, &file, &line)) how += " (" + file + ":" + std::to_string(line) + ")";
    // A call's push stops in the function called: its caller's frame has
    // the call's line.
    if (!IsCallRow(row)) stop->writer = pc;
  } else if (const unsigned calls = InterruptCallsIn(row, level, m.IntLevel);
             calls && (d = breaks_.Written(InterruptCallWrites(calls)))) {
    // The hardware call pushed the return address: the stop is at the
    // routine's first instruction.
    how = " written by the call of the interrupt at " + HexText(m.PC & 0xFFFF, 4, "") + " (after the instruction at " + HexText(pc & 0xFFFF, 4, "") + ")";
  } else if ((d = breaks_.Changed(mem))) {
    // No instruction wrote it: a timer, the serial port, a flag of the chip.
    how = " changed by the chip after the instruction at " + HexText(pc & 0xFFFF, 4, "");
  } else {
    return false;
  }
  stop->kind = StopInfo::DataBreakpoint;
  stop->hit.push_back(d->id);
  stop->description = d->description + how;
  return true;
}

StopInfo Target::Run(RunMode mode, const std::function<bool()>& interrupted) {
  MemoryAccess& mem = MachineMemory();
  breaks_.Rearm(mem);
  const unsigned pc0 = m.PC & 0xFFFF;
  const unsigned sp0 = IRAM(SFR_SP);
  // The C line step: the function that holds the line.
  unsigned fstart = 0, flast = 0;
  const bool has_function = dbg.symbols.FunctionRange(pc0, &fstart, &flast);
  // Without C lines a step is one instruction (over a call for next).
  std::string file0;
  unsigned line0 = 0;
  const bool on_line = has_function && LineOf(pc0, &file0, &line0);
  const bool by_lines = any_lines_ && (mode == RunMode::StepIn || on_line);
  // A step by lines does not end where the line it began on begins again in
  // the same call (a loop within one line, such as while (!TI);), as a
  // debugger's next goes on to the line after it.
  const std::vector<unsigned> starts0 = on_line ? LineAddresses(file0, line0, nullptr) : std::vector<unsigned>{};
  auto again = [&](unsigned a) {
    return IRAM(SFR_SP) == sp0 && std::find(starts0.begin(), starts0.end(), a) != starts0.end();
  };
  unsigned over_ret = ~0u;  // next over a call without C lines: where it returns to
  uint64_t left = args_.limit ? args_.limit : ~uint64_t(0);
  Pacer pace;
  StopInfo stop;
  // A run that only breakpoints can stop takes its steps through StepUntil
  // (the console's fast loop) while they and the end of main are at most
  // three addresses; anything else steps one DoStep at a time.
  StepStops stops{};
  auto fast_stops = [&] {
    if (mode != RunMode::Continue || breaks_.HasData() || g_window || serial_in_open) return false;
    std::vector<unsigned> at = breaks_.Addresses(4);
    if (main_ret_ != ~0u && std::find(at.begin(), at.end(), main_ret_) == at.end()) at.push_back(main_ret_);
    if (at.size() > 3) return false;
    stops = StepStops{RomSize() - 1, {~0u, ~0u, ~0u}};
    for (size_t i = 0; i < at.size(); ++i) stops.at[i] = at[i];
    return true;
  };
  bool fast = fast_stops();
  unsigned long next_look = kSlice;
  for (unsigned long n = 0;;) {
    const unsigned pc = m.PC & 0xFFFF;
    if (n > 0 && breaks_.At(pc)) {
      stop.kind = StopInfo::Breakpoint;
      for (const CodeBreakpoint* b : breaks_.AllAt(pc)) stop.hit.push_back(b->id);
      break;
    }
    if (ExitAt(pc, &stop.exit_code)) {
      stop.kind = StopInfo::Exited;
      break;
    }
    if (pc >= RomSize()) {
      stop.kind = StopInfo::Exception;
      stop.description = "PC " + HexText(pc & 0xFFFF, 4, "") + " is outside program memory";
      break;
    }
    if (left == 0) {
      stop.kind = StopInfo::Limit;
      stop.description = "the run's limit of " + std::to_string(args_.limit) + " instructions";
      break;
    }
    if (n >= next_look) {
      pace.After(n - (next_look - kSlice));
      next_look = n + kSlice;
      if (interrupted()) {
        stop.kind = StopInfo::Pause;
        break;
      }
      fast = fast_stops();  // the breakpoints may have changed meanwhile
      breaks_.Rearm(mem);
    }
    if (fast) {
      const unsigned long chunk = (unsigned long)std::min<uint64_t>(left, next_look - n);
      const unsigned long ran = StepUntil(chunk, stops);
      n += ran;
      left -= ran;
      continue;
    }
    --left;
    ++n;
    if (g_window) {
      if (CheckInput()) {  // Esc in the window
        stop.kind = StopInfo::Pause;
        break;
      }
    } else if (serial_in_open) {  // with the window, CheckInput feeds it
      SerialInFeed();
    }
    // With data breakpoints, what the instruction will write is worked out
    // before it runs; the interrupt level tells a hardware call after it.
    const bool watch = breaks_.HasData();
    const Writes writes = watch ? InstructionWrites(pc) : Writes{};
    const int level = m.IntLevel;
    const int row = DoStep();
    const unsigned now = m.PC & 0xFFFF;
    if (watch && DataStop(pc, row, level, writes, mem, &stop)) break;
    bool done = false;
    switch (mode) {
      case RunMode::Continue:
        break;
      case RunMode::Instruction:
        done = true;
        break;
      case RunMode::Next:
        if (by_lines) {
          const bool inside = now >= fstart && now <= flast;
          done = inside ? IRAM(SFR_SP) <= sp0 && LineStart(now) && !again(now) : IRAM(SFR_SP) < sp0;
        } else {
          if (n == 1 && IsCallRow(row)) over_ret = pc + unsigned(Command[row].byte);
          done = over_ret == ~0u || (now == (over_ret & 0xFFFF) && IRAM(SFR_SP) <= sp0);
        }
        break;
      case RunMode::StepIn:
        done = !by_lines || (LineStart(now) && !again(now));
        break;
      case RunMode::StepOut:
        // The return of this call, wherever it lands: in a recursion, the
        // caller is the same function.
        done = IsReturnRow(row) && IRAM(SFR_SP) < sp0;
        break;
    }
    if (done) {
      stop.kind = StopInfo::Step;
      break;
    }
  }
  Show();
  breaks_.Rearm(mem);
  return stop;
}
