// What emscripten's C library lacks of what the shared platform code calls.
// Its headers declare ppoll; the library has poll only. In the browser no
// terminal is ever waited on (the page's standard input is no terminal),
// so the wait only needs to be right, not exact to the nanosecond.
#include <poll.h>
#include <signal.h>
#include <time.h>

extern "C" int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t*) {
  int ms = -1;
  if (timeout) ms = int(timeout->tv_sec * 1000 + (timeout->tv_nsec + 999999) / 1000000);
  return poll(fds, n, ms);
}

// A sleep gives the page its turn instead of spinning on its only thread:
// the program is suspended until the time has passed (or, as a paced run's
// wait, until a key arrives; the caller then goes on early, as after a
// signal).
#include <errno.h>

#include <cstdint>

#include "platform/backend_impl.h"

extern "C" int nanosleep(const struct timespec* req, struct timespec* rem) {
  if (!req || req->tv_nsec < 0 || req->tv_nsec >= 1000000000) {
    errno = EINVAL;
    return -1;
  }
  const uint64_t deadline = monotonic_ns() + uint64_t(req->tv_sec) * 1000000000u + uint64_t(req->tv_nsec);
  window_wait_until_ns(deadline);
  if (rem) *rem = timespec{0, 0};
  return 0;
}
