// sim51: options, backend choice, then the program's whole life.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/console.h"
#include "board/serial_files.h"
#include "console/cmdloop.h"
#include "console/pacing.h"
#include "console/runctl.h"
#include "core/chip.h"
#include "core/step.h"
#include "debug/debuginfo.h"
#include "debug/vcd.h"
#include "platform/backend.h"
#include "platform/exit.h"
#include "platform/hosttime.h"
#include "platform/system.h"
#include "platform/textio.h"
#if SIM51_DAP
#include "dap/dap.h"
#endif

#ifndef SIM51_VERSION
#define SIM51_VERSION "unknown"
#endif

// Sanitizer builds: the display libraries keep allocations until the process
// ends; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\nleak:libX11\nleak:libxcb\nleak:libdbus\nleak:libGLX\nleak:libEGL\n"
         "leak:libgallium\nleak:dri\nleak:libLLVM\nleak:libfontconfig\n";
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {
const char* kUsage =
    "Usage: sim51 [OPTION]... [FILE.HEX]\n"
    "Simulator and debugger for Intel 8051 programs, with a picture of an\n"
    "experiment board. Without options it opens a window. A FILE.HEX is loaded\n"
    "as L FILE.HEX loads it, once the start-up questions are answered.\n"
    "\n"
    "  --headless          no window: the screen is kept in memory, keys come\n"
    "                      from a script and console lines go to standard output\n"
    "  --keys FILE         keystroke script, implies --headless (without it, or with\n"
    "                      FILE -, the keys come from standard input; a terminal\n"
    "                      there is read key by key: Esc, F1..F10, arrows)\n"
    "  --screenshot FILE   write the screen as PNG at exit\n"
    "  --printer FILE      printer file (default PRN.TXT); |COMMAND pipes into COMMAND\n"
    "  --parport DEV       drive a real parallel port (ppdev, e.g. /dev/parport0)\n"
    "  --parport-log FILE  write the recorded parallel-port writes to FILE at exit\n"
    "  --limit N           stop any one G, P or T after N instructions, as Esc\n"
    "                      stops it (the exit status is then 3)\n"
    "  --serial-log FILE   write every byte the program sends through the serial\n"
    "                      port to FILE as it is sent (- for standard error)\n"
    "  --serial-in FILE    give the bytes of FILE to the program's serial input,\n"
    "                      each when the program is ready for the next (RI clear)\n"
    "  --standard          simulate an 8052 as its data sheet has it: 256 bytes of\n"
    "                      internal RAM for @Ri and the stack, 64 KB of program\n"
    "                      memory and external RAM, parity, timer interrupts, the\n"
    "                      serial port in all modes (for programs built with SDCC)\n"
    "  --stack-check       stop G, P and T where a push, a call or an interrupt\n"
    "                      takes SP past FF (a real chip wraps to 00)\n"
    "  --stats             after each G, P or T, write the instructions it ran and\n"
    "                      their machine cycles on standard error\n"
    "  --symbols FILE      symbols (and C lines) from an SDCC .noi, .map or .cdb file,\n"
    "                      instead of the files L finds beside a HEX file\n"
    "  --vcd FILE          write a waveform (Value Change Dump) of the ports, the\n"
    "                      serial line, TI/RI, the interrupt level and TF0/TF1\n"
    "  --clock MHZ         oscillator frequency, 12 periods a machine cycle, that\n"
    "                      times the waveform and the paced runs (default 12)\n"
    "  --speed real|max|X  the pace of G and P: real time (a machine cycle takes 12\n"
    "                      periods of --clock), as fast as possible, or X times real\n"
    "                      time (0.01 to 100, e.g. 0.5 or 10); default real in the\n"
    "                      window, max headless and with --keys. During a run F7\n"
    "                      slows down, F8 speeds up, F9 switches to max and back\n"
    "  --dap               be a debug adapter: speak the Debug Adapter Protocol on\n"
    "                      standard input and output, for an editor (VS Code,\n"
    "                      nvim-dap); the program comes with the editor's launch\n"
    "  --dap-port N        the same on TCP port N of 127.0.0.1, for one client\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Keystroke scripts: an ordinary line is typed at a prompt, followed by Enter\n"
    "(a trailing backslash drops the Enter); a line beginning with {RUN} holds keys\n"
    "for a running program. Key names: {F1}..{F10} {ESC} {ENTER} {BS} {UP} {DOWN}\n"
    "{LEFT} {RIGHT} {TAB}; actions: {WAIT n} {SHOT file.png}; {{ types a brace.\n"
    "\n"
    "Exit status: 0 at QUIT, at the end of the script or when the window is\n"
    "closed; 1 when sim51 failed (no graphics, a file it could not open or\n"
    "write) or the FILE.HEX could not be loaded whole (given at the end of the\n"
    "session); 2 for a wrong command line; 3 when a run reached the --limit.\n";

// The console line the cursor is on, up to the cursor: the prompt that a
// headless session on a terminal shows before it waits for a typed line.
std::string unfinished_console_line() {
  int row = con.Py, col = con.Px;
  if (row < 0 || row >= 29 || col <= 0) return {};
  if (col > 80) col = 80;
  const char* text = con.ScreenBuf[row];
  return std::string(text, strnlen(text, size_t(col)));
}

// A pace: real, max or a factor of real time from 0.01 up to 100.
bool parse_speed(const std::string& text, double* factor) {
  if (text == "real") {
    *factor = 1;
    return true;
  }
  if (text == "max") {
    *factor = 0;
    return true;
  }
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(v >= 0.01 - 1e-12) || v > 100) return false;
  *factor = v;
  return true;
}

// A decimal count from 1 up, of 64 bits on every target.
bool parse_count(const std::string& text, uint64_t* n) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *n = std::stoull(text);
  return *n > 0;
}

// A frequency in MHz: a decimal number above 0 and up to 1000.
bool parse_mhz(const std::string& text, double* mhz) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(v > 0) || v > 1000) return false;
  *mhz = v;
  return true;
}

int usage_error(const std::string& msg) {
  std::fprintf(stderr, "sim51: %s\nTry 'sim51 --help' for more information.\n", msg.c_str());
  return 2;
}
// --dap and --dap-port: the debug adapter takes over from here.
int hand_over_to_dap(const PlatformOptions& platform, const std::string& port_text, bool speed_given) {
#if SIM51_DAP
  DapOptions d;
  d.platform = platform;
  d.headless = platform.headless;
  d.speed_given = speed_given;
  if (!port_text.empty()) {
    if (port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port_text) < 1 || std::stoi(port_text) > 65535) {
      return usage_error("--dap-port needs a port number from 1 to 65535, not '" + port_text + "'");
    }
    d.port = std::stoi(port_text);
  }
  return RunDap(d);
#else
  (void)platform;
  (void)port_text;
  (void)speed_given;
  return usage_error("this build has no debug adapter (--dap)");
#endif
}
}  // namespace

int main(int argc, char** argv) {
  PlatformOptions opts;
  std::string limit_text, serial_log, serial_in, hex_file;
  std::string symbols, vcd, clock_text, speed_text, dap_port;
  struct ValueOption {
    const char* name;
    std::string* target;
  } value_options[] = {
      {"--keys", &opts.keys},         {"--screenshot", &opts.screenshot},   {"--printer", &opts.printer},
      {"--parport", &opts.parport},   {"--parport-log", &opts.parport_log}, {"--limit", &limit_text},
      {"--serial-log", &serial_log},  {"--serial-in", &serial_in},
      {"--symbols", &symbols},        {"--vcd", &vcd},                      {"--clock", &clock_text},
      {"--speed", &speed_text},       {"--dap-port", &dap_port},
  };
  bool keys_given = false;
  bool standard = false;
  bool dap = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("sim51 %s\n", SIM51_VERSION);
      return 0;
    }
    if (arg == "--headless") {
      opts.headless = true;
      continue;
    }
    if (arg == "--standard") {
      standard = true;
      continue;
    }
    if (arg == "--dap") {
      dap = true;
      continue;
    }
    if (arg == "--stack-check") {
      SetStackCheck(true);
      continue;
    }
    if (arg == "--stats") {
      SetRunStats(true);
      continue;
    }
    bool known = false;
    for (const ValueOption& o : value_options) {
      size_t len = std::strlen(o.name);
      if (arg == o.name) {
        if (i + 1 >= argc) return usage_error("option '" + arg + "' needs an argument");
        *o.target = argv[++i];
      } else if (arg.compare(0, len, o.name) == 0 && arg.size() > len && arg[len] == '=') {
        *o.target = arg.substr(len + 1);
      } else {
        continue;
      }
      if (o.target->empty()) return usage_error("option '" + std::string(o.name) + "' needs a non-empty argument");
      if (o.target == &opts.keys) keys_given = true;
      known = true;
      break;
    }
    if (known) continue;
    if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option '" + arg + "'");
    if (!hex_file.empty() || arg.empty()) return usage_error("unexpected argument '" + arg + "'");
    hex_file = arg;
  }
  uint64_t limit = 0;
  if (!limit_text.empty() && !parse_count(limit_text, &limit))
    return usage_error("--limit needs a whole number of instructions from 1 up, not '" + limit_text + "'");
  SetRunLimit(limit);
  double mhz = 12;
  if (!clock_text.empty() && !parse_mhz(clock_text, &mhz))
    return usage_error("--clock needs a frequency in MHz above 0 and up to 1000, not '" + clock_text + "'");
  // A keystroke script only drives the headless screen.
  if (keys_given) opts.headless = true;
  // Keys from the user in the window: the chip's own pace; headless, a
  // script or a batch check: as fast as the host goes.
  double speed = opts.headless ? 0 : 1;
  if (!speed_text.empty() && !parse_speed(speed_text, &speed))
    return usage_error("--speed needs real, max or a factor from 0.01 to 100, not '" + speed_text + "'");
  SetRunSpeed(speed);
  SetRunClockMHz(mhz);

  if (standard) SelectChip(*StandardChip);
  if (dap || !dap_port.empty()) program_exit(hand_over_to_dap(opts, dap_port, !speed_text.empty()));

  platform_set_prompt_source(unfinished_console_line);
  std::string err;
  if (!platform_setup(opts, &err) || (!serial_log.empty() && !SerialLogOpen(serial_log, &err)) ||
      (!serial_in.empty() && !SerialInOpen(serial_in, &err))) {
    std::fprintf(stderr, "sim51: %s\n", err.c_str());
    return 1;
  }
  show_run_speed(IdleSpeedText(), false);  // the backend chosen: the window's title to come
  if (!symbols.empty()) {
    if (!LoadSymbolFile(symbols, &err)) {
      std::fprintf(stderr, "sim51: %s\n", err.c_str());
      return 1;
    }
    dbg.pinned = true;
    std_printf("%s\n", SymbolSummary().c_str());
  }
  if (!vcd.empty() && !VcdStart(vcd, mhz, &err)) {
    std::fprintf(stderr, "sim51: %s\n", err.c_str());
    return 1;
  }
  program_exit(sim51_main(hex_file.empty() ? nullptr : hex_file.c_str()));
}
