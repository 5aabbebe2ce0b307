// The program under the debugger: launching it (chip, HEX file, symbols,
// serial input), running it until something stops it (a breakpoint, a
// step's end, a data breakpoint, a pause, the run's limit, its end), and
// what the steps need to know of its C lines. Protocol-free: the session
// (session.h) turns requests into these calls and stops into events.
// Everything runs on the main thread; `interrupted` is how a run looks at
// the outside world between slices of instructions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dap/breakpoints.h"

struct LaunchArgs {
  std::string program;       // the HEX file
  std::string symbols;       // a .cdb, .map or .noi instead of the files beside it
  std::string serial_input;  // bytes for the serial receiver
  std::string cwd;
  bool standard = true;      // the 8052 (SDCC's code needs it); false: the board chip
  double clock_mhz = 0;      // 0: as the command line set it
  bool stop_on_entry = false;
  uint64_t limit = 0;        // instructions one run may take (0: no limit)
};

enum class RunMode { Continue, Instruction, Next, StepIn, StepOut };

struct StopInfo {
  enum Kind { Step, Breakpoint, DataBreakpoint, Pause, Entry, Limit, Exception, Exited };
  Kind kind = Step;
  std::string description;
  std::vector<int> hit;      // ids of the breakpoints that stopped it
  unsigned writer = ~0u;     // DataBreakpoint: the instruction that wrote (the stop is after it; not a call)
  int exit_code = 0;         // Exited
};

class Target {
 public:
  // Selects the chip, loads the program and its symbols and opens the
  // serial input; false with the reason in *err. What loading said (the
  // console's lines) goes to *said.
  bool Launch(const LaunchArgs& args, std::string* err, std::string* said);
  // The machine reset and the same program loaded again.
  bool Restart(std::string* err, std::string* said);
  bool Launched() const { return launched_; }
  const LaunchArgs& Args() const { return args_; }

  // Runs from the PC as `mode` asks until a stop. `interrupted` is called
  // every few thousand instructions: true stops the run as a pause.
  StopInfo Run(RunMode mode, const std::function<bool()>& interrupted);
  // True when the program has ended (ran to the end of main, or jumps to
  // itself with interrupts off): it runs no further.
  bool Ended() const;

  Breakpoints& Breaks() { return breaks_; }

  // The bytes sent on the serial port since the last call.
  std::string TakeSerial();

  // True when a C line begins at the address.
  bool LineStart(unsigned addr) const { return line_start_[addr & 0xFFFF] != 0; }
  // The C line that holds an address (the nearest line start at or below
  // it in the same function), from the C model or the .cdb's line table.
  bool LineOf(unsigned addr, std::string* file, unsigned* line) const;
  // The code addresses of a C line of `file` (a path or its last part);
  // when the line has no code, those of the next line that has, in *used.
  std::vector<unsigned> LineAddresses(const std::string& file, unsigned line, unsigned* used) const;

  // Called by the window and tests: the board shows the machine as it is.
  void Show();

 private:
  bool Load(std::string* err, std::string* said);
  void IndexLines();
  bool ExitAt(unsigned pc, int* code) const;
  // After the step of the instruction at pc (row `row`, the interrupt level
  // `level` before it, `writes` what it was to write): true when a data
  // breakpoint stops the run there, with *stop filled in.
  bool DataStop(unsigned pc, int row, int level, const Writes& writes, MemoryAccess& mem, StopInfo* stop);

  LaunchArgs args_;
  bool launched_ = false;
  Breakpoints breaks_;
  std::vector<uint8_t> line_start_ = std::vector<uint8_t>(0x10000, 0);
  bool any_lines_ = false;
  unsigned main_ret_ = ~0u;  // the address of main's RET, when known
};

// Sets the hooks the adapter needs on the core and the board (the board's
// output pass, the serial bytes) and starts the screen: the window when
// `window` and it can be opened, else the headless screen. Returns true
// when the window is in use.
bool StartMachineView(bool window);
