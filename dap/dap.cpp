// sim51 --dap (dap.h): the transport, the machine's view and the session.
#include "dap/dap.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/pacing.h"
#include "platform/backend.h"
#include "dap/session.h"
#include "dap/target.h"
#include "dap/transport.h"

int RunDap(const DapOptions& opts) {
  // A client that goes away is noticed as a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  Transport io;
  std::string err;
  if (!(opts.port ? io.OpenPort(opts.port, &err) : io.OpenStdio(&err))) {
    std::fprintf(stderr, "sim51: %s\n", err.c_str());
    return 1;
  }
  // The platform after the protocol has its streams: nothing of it reads
  // the protocol's input.
  PlatformOptions platform = opts.platform;
  platform.keys.clear();
  const char* display = std::getenv("DISPLAY");
  platform.headless = opts.headless || !display || !*display;
  if (!platform_setup(platform, &err)) {
    std::fprintf(stderr, "sim51: %s\n", err.c_str());
    return 1;
  }
  const bool window = StartMachineView(!platform.headless);
  // The board's window runs at the chip's pace unless --speed says
  // otherwise; without it, as fast as the host goes.
  if (!opts.speed_given) SetRunSpeed(window ? 1 : 0);
  io.Start();
  Session session(io, window);
  return session.Loop();
}
