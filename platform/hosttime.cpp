// The host's monotonic clock and the backends' waits for paced runs.
#include "platform/hosttime.h"

#include <ctime>

#include "platform/backend_impl.h"

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

namespace {
void backend_wait_until_ns(uint64_t deadline_ns) {
  if (g_headless)
    headless_wait_until_ns(deadline_ns);
  else
    window_wait_until_ns(deadline_ns);
}

void backend_sleep_until_ns(uint64_t deadline_ns) {
  if (g_headless)
    headless_sleep_until_ns(deadline_ns);
  else
    window_sleep_until_ns(deadline_ns);
}

HostTime g_time{monotonic_ns, backend_wait_until_ns, backend_sleep_until_ns};
}  // namespace

const HostTime& host_time() { return g_time; }

void set_host_time(const HostTime& t) {
  g_time.now_ns = t.now_ns ? t.now_ns : monotonic_ns;
  g_time.wait_until_ns = t.wait_until_ns ? t.wait_until_ns : backend_wait_until_ns;
  g_time.sleep_until_ns = t.sleep_until_ns ? t.sleep_until_ns : backend_sleep_until_ns;
}

void show_run_speed(const std::string& text, bool announce) {
  if (g_headless)
    headless_show_status(text.c_str(), announce);
  else
    window_set_title(text.c_str());
}
