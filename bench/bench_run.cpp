// The speed of G as the program runs it, with the board on the screen:
//   bench_run FILE.HEX INSTRUCTIONS headless|window
// loads the HEX file, runs G for that many instructions (the run limit ends
// it) and prints the millions of instructions per second. The window run
// needs a display (xvfb-run works); keys are neither typed nor needed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/console.h"
#include "board/output.h"
#include "console/hexfile.h"
#include "console/runctl.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "platform/backend.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[3], "headless") != 0 && std::strcmp(argv[3], "window") != 0)) {
    std::fprintf(stderr, "usage: bench_run FILE.HEX INSTRUCTIONS headless|window\n");
    return 2;
  }
  const bool headless = std::strcmp(argv[3], "headless") == 0;
  const unsigned long n = std::strtoul(argv[2], nullptr, 10);
  std::string err;
  if (headless) {
    // A prompt line next: the run's polls find no key, as in a script.
    platform_use_script("QUIT\n");
  } else {
    PlatformOptions o;
    if (!platform_setup(o, &err)) {
      std::fprintf(stderr, "bench_run: %s\n", err.c_str());
      return 1;
    }
  }
  if (graphics_start() != 0) {
    std::fprintf(stderr, "bench_run: no graphics: %s\n", graphics_error_text(-2));
    return 1;
  }
  BelowConsoleHook = DrawBoardBelow;
  DrawOutputHook = OutputAfterInstruction;
  IRAM(SFR_SP) = 7;
  ClrScr();
  LoadHexFile(argv[1]);
  SetRunLimit(n);
  char go[] = "G0";
  const auto t0 = std::chrono::steady_clock::now();
  Go(go);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s %s: %lu instructions in %.3f s, %.1f M/s\n", argv[1], argv[3], n, s, n / s / 1e6);
  graphics_close();
  return 0;
}
