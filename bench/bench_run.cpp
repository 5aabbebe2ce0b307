// The speed of G as the program runs it, with the board on the screen:
//   bench_run FILE.HEX INSTRUCTIONS headless|window [SPEED]
// loads the HEX file, runs G for that many instructions (the run limit ends
// it) and prints the millions of instructions per second. The window run
// needs a display (xvfb-run works); keys are neither typed nor needed.
// With SPEED (a factor of real time at 12 MHz, as --speed takes it) the run
// is paced, and the line also gives the simulated time against the wall
// time, the processor time used and the frames the window presented.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/console.h"
#include "board/output.h"
#include "console/hexfile.h"
#include "console/pacing.h"
#include "console/runctl.h"
#include "core/hooks.h"
#include "core/machine.h"
#include "core/step.h"
#include "platform/backend.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (std::strcmp(argv[3], "headless") != 0 && std::strcmp(argv[3], "window") != 0)) {
    std::fprintf(stderr, "usage: bench_run FILE.HEX INSTRUCTIONS headless|window [SPEED]\n");
    return 2;
  }
  const double speed = argc == 5 ? std::strtod(argv[4], nullptr) : 0;
  SetRunSpeed(speed);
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
  auto cpu_s = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double periods0 = ElapsedPeriods(), cpu0 = cpu_s();
  const unsigned long frames0 = window_frames();
  const auto t0 = std::chrono::steady_clock::now();
  Go(go);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s %s: %lu instructions in %.3f s, %.1f M/s", argv[1], argv[3], n, s, n / s / 1e6);
  if (speed > 0) {
    const double sim = (ElapsedPeriods() - periods0) / 12e6;
    const double cpu = cpu_s() - cpu0;
    const unsigned long frames = window_frames() - frames0;
    std::printf("; %gx: simulated %.3f s, %.2f %% off the wall time x %g; CPU %.3f s, %.1f %% of one core; "
                "%lu frames, %.1f a second",
                speed, sim, (sim / (s * speed) - 1) * 100, speed, cpu, cpu / s * 100, frames, double(frames) / s);
  }
  std::printf("\n");
  graphics_close();
  return 0;
}
