// The key queue: dispatches to the window or headless backend and counts the
// keys taken.
#include "platform/keyboard.h"

#include "platform/backend_impl.h"

namespace {
unsigned g_serial = 0;
bool g_after_zero = false;  // the last key returned was an extended key's 0

int count(int c) {
  if (g_after_zero) {
    g_after_zero = false;  // the scan code belongs to the key counted already
  } else {
    ++g_serial;
    g_after_zero = (c == 0);
  }
  return c;
}
}  // namespace

bool kbhit() { return g_headless ? headless_kbhit() : window_kbhit(); }

unsigned long kbhit_quiet() { return g_headless ? headless_kbhit_quiet() : window_kbhit_quiet(); }

void kbhit_skip(unsigned long n) {
  if (g_headless)
    headless_kbhit_skip(n);
  else
    window_kbhit_skip(n);
}

int getch() { return count(g_headless ? headless_getch() : window_getch()); }

void startup_key_hint() {
  if (g_headless) headless_startup_key_hint();
}

int peekch() { return g_headless ? headless_peek() : window_peek(); }

int getch_blink(void (*blink)(bool on)) {
  return count(g_headless ? headless_getch_wait() : window_getch_blink(blink));
}

unsigned key_serial() { return g_serial; }
