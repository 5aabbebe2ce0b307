// sim51 --dap: the Debug Adapter Protocol server. An editor (VS Code,
// nvim-dap) starts it and speaks the protocol on standard input and output,
// or connects to it on a TCP port of 127.0.0.1.
#pragma once

#include "platform/backend.h"

struct DapOptions {
  PlatformOptions platform;  // as the command line set them
  int port = 0;            // 0: standard input and output
  bool headless = false;   // never open the board's window
  bool speed_given = false;  // --speed was on the command line
};

// Serves one debugging session; returns the process's exit status.
int RunDap(const DapOptions& opts);
