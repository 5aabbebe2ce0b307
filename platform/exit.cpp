// The end of the program: the exit status of a normal end, and the finishing
// work (outputs written at exit, devices released) that the platform's setup
// registers.
#include "platform/exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
int g_exit_status = 0;
bool (*g_finish)() = nullptr;
}  // namespace

void set_exit_status(int code) {
  if (g_exit_status != 1) g_exit_status = code;
}

void set_exit_work(bool (*finish)()) { g_finish = finish; }

[[noreturn]] void program_exit(int code) {
  static bool exiting = false;
  if (exiting) _exit(code);
  exiting = true;
  if (code == 0) code = g_exit_status;
  std::fflush(stdout);
  if (g_finish && !g_finish() && (code == 0 || code == 3)) code = 1;
  std::exit(code);
}
