// The browser backend of the window: the surface drawn on the page's canvas
// (page.js scales it by whole numbers with crisp pixels) and the PC key
// queue filled from the page's key events and its on-screen keys.
//
// The program runs on the page's only thread, so it must give the page its
// turn now and then. A wait for a key (a prompt) and a paced run's wait
// suspend the program (ASYNCIFY) until a key, a timer or the page's next
// message. A running program polls kbhit() between instructions: as in the
// SDL backend, one poll in many reads the clock, and once a few
// milliseconds have passed the page's keys are taken; every thirtieth of a
// second a frame is drawn (only what changed) and the program yields to the
// page by a posted message (not a timer, which the browser would hold back
// for at least 4 ms), so that the page shows it, takes input and stays
// live. Drawing at the yields only (the page shows nothing in between)
// keeps a run at full speed.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/keyboard.h"
#include "platform/keyqueue.h"
#include "platform/shown.h"
#include "platform/surface.h"
#include "platform/web/keys.h"

// ---- The page's side (page.js sets up Module.sim51) ----------------------

// The next key event of the page: its DOM key name into buf, its modifiers
// (1 Shift, 2 Ctrl, 4 Alt) as the result; -1 when none waits.
EM_JS(int, web_next_key, (char* buf, int size), {
  const ev = Module.sim51.takeKey();
  if (!ev) return -1;
  stringToUTF8(ev.key, buf, size);
  return ev.mods;
});

// Draws the rectangle (x, y, w, h) of the 640x480 RGBA picture on the canvas.
EM_JS(void, web_draw, (const uint8_t* rgba, int x, int y, int w, int h), {
  Module.sim51.draw(HEAPU8.subarray(rgba + y * 640 * 4, rgba + (y + h) * 640 * 4), x, y, w, h);
});

// Suspends the program until a key event arrives or `ms` milliseconds have
// passed (0: until the page's next message only).
EM_ASYNC_JS(void, web_wait, (int ms), { await Module.sim51.wait(ms); });

EM_JS(void, web_set_title, (const char* text), { document.title = UTF8ToString(text); });

// The program waits for a key and the canvas shows the whole picture: the
// page keeps what the program wrote, and tests take their screenshots.
EM_JS(void, web_idle, (), { Module.sim51.idle(); });

// A running program has polled for keys or waits for its pace (for tests:
// the run is under way).
EM_JS(void, web_polled, (), { Module.sim51.polled(); });

namespace {
unsigned long g_frames = 0;
bool g_started = false;

// The page's clock is a call out of the program into JavaScript, which
// costs a run at full speed more than the desktop's: it is read on one poll
// in 16384 (the window's: one in 1024), which at the page's speed is still
// more than once every half millisecond of a run.
KeyQueue<0x3FFF> g_keys;

uint64_t g_last_pump = 0;
uint64_t g_last_present = 0;
uint64_t g_last_yield = 0;
uint32_t g_presented = 0;
bool g_dirty = true;

constexpr uint64_t kPumpMs = 4;
constexpr uint64_t kFrameMs = 16;
constexpr uint64_t kYieldMs = 33;  // a program running at full speed gives the page its turn (and a frame) this often
constexpr uint64_t kBlinkMs = 500;

uint8_t g_rgba[SCREEN_H * SCREEN_W * 4];

uint64_t now_ms() { return monotonic_ns() / 1000000; }

bool queue_empty() { return g_keys.empty(); }

void push_codes(const int* codes, int n) { g_keys.push(codes, n); }

int pop() { return g_keys.pop(); }

// Takes the page's key events into the queue.
void pump() {
  char key[32];
  for (;;) {
    int mods = web_next_key(key, sizeof key);
    if (mods < 0) break;
    if (!g_graphics) continue;
    int codes[2];
    int n = web_map_key(key, unsigned(mods), codes);
    if (n) push_codes(codes, n);
  }
}

// The picture as the canvas shows it, to find what changed since.
ShownPicture g_shown;

// A frame: the rows and columns that changed since the last one (all of
// them after a change of palette or a start) are drawn on the canvas.
void present(uint64_t now) {
  gfx_sync();
  const PixelRect r = g_shown.Take(g_dirty);
  if (!r.empty()) {
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i) {
      uint8_t rgb[3];
      ega_to_rgb(surface.palette[i] & 0x3F, rgb);
      lut[i] = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u;
    }
    for (int y = r.y0; y < r.y1; ++y) {
      const uint8_t* src = surface.pix[y];
      uint32_t* d = reinterpret_cast<uint32_t*>(g_rgba) + y * SCREEN_W;
      for (int x = r.x0; x < r.x1; ++x) d[x] = lut[src[x] & 15];
    }
    web_draw(g_rgba, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    ++g_frames;
  }
  g_presented = surface.generation;
  g_dirty = false;
  g_last_present = now;
}

bool needs_present() { return g_dirty || surface.generation != g_presented; }

void present_due(uint64_t now) {
  if (!g_graphics || now - g_last_present < kFrameMs) return;
  gfx_sync();  // what the board's model holds reaches the pixels only now
  if (needs_present()) present(now);
}

// Waits for a key; calls blink (when set) every half second.
int wait_key(void (*blink)(bool on)) {
  uint64_t now = now_ms();
  uint64_t next_blink = now + kBlinkMs;
  bool on = true;
  bool told = false;  // the page knows the program waits
  pump();
  while (queue_empty()) {
    now = now_ms();
    if (blink && now >= next_blink) {
      on = !on;
      blink(on);
      next_blink = now + kBlinkMs;
    }
    present_due(now);
    if (!told && !needs_present()) {
      web_idle();
      told = true;
      continue;  // keys may have come meanwhile
    }
    uint64_t wait = blink ? next_blink - std::min(next_blink, now) : 1000;
    if (needs_present()) wait = std::min<uint64_t>(wait, kFrameMs - std::min(kFrameMs, now - g_last_present));
    if (wait == 0) wait = 1;
    web_wait(int(wait));
    pump();
  }
  now = now_ms();
  g_last_pump = now;
  g_last_yield = now;
  return pop();
}
}  // namespace

int window_start() {
  g_started = true;
  g_keys.clear();
  g_dirty = true;
  return 0;
}

const char* window_error() { return "no error"; }

unsigned long window_frames() { return g_frames; }

void window_hide() { g_keys.clear(); }

void window_destroy() {
  if (g_started && g_graphics) present(now_ms());  // the last picture stays on the page
}

bool window_kbhit() {
  if (!queue_empty()) return true;
  if (!g_keys.poll_reads_clock()) return false;
  if (!g_graphics) return false;
  uint64_t now = now_ms();
  if (now - g_last_pump < kPumpMs) return false;
  g_last_pump = now;
  web_polled();
  pump();
  if (now - g_last_yield >= kYieldMs) {
    // The page shows a frame only once it has its turn: the frame is drawn
    // just before.
    present_due(now);
    web_wait(0);
    g_last_yield = now_ms();
    pump();
  }
  return !queue_empty();
}

unsigned long window_kbhit_quiet() { return g_keys.quiet(); }

void window_kbhit_skip(unsigned long n) { g_keys.skip(n); }

int window_peek() { return g_keys.peek(); }

int window_getch() { return queue_empty() ? wait_key(nullptr) : pop(); }

int window_getch_blink(void (*blink)(bool on)) { return queue_empty() ? wait_key(blink) : pop(); }

void window_wait_until_ns(uint64_t deadline_ns) {
  if (g_graphics) web_polled();
  for (;;) {
    pump();
    if (!queue_empty()) return;  // the key goes to the program now
    uint64_t now = monotonic_ns();
    g_last_pump = now / 1000000;
    present_due(now / 1000000);
    now = monotonic_ns();
    if (now >= deadline_ns) return;
    // Woken by a key, the next frame or the deadline; a wait under a
    // millisecond only gives the page its turn.
    uint64_t wait_ns = deadline_ns - now;
    const uint64_t frame_at = (g_last_present + kFrameMs) * 1000000;
    if (frame_at > now) wait_ns = std::min(wait_ns, frame_at - now);
    web_wait(int(wait_ns / 1000000));
    g_last_yield = now_ms();
  }
}

const bool kWindowKeepsPauses = false;
const bool kWindowWritesTranscript = true;

// Pauses of the program's own: the page has its turn until the time is
// up, whatever arrives meanwhile.
void window_sleep_until_ns(uint64_t deadline_ns) {
  for (uint64_t now = monotonic_ns(); now < deadline_ns; now = monotonic_ns())
    web_wait(int((deadline_ns - now + 999999) / 1000000));
}

void window_set_title(const char* text) { web_set_title(text); }

void window_present_if_due() {
  uint64_t now = now_ms();
  if (now - g_last_pump >= kPumpMs) {
    g_last_pump = now;
    pump();
  }
  present_due(now);
}

// The page is the only terminal there is: with the picture closed, keys
// still come from it.
int terminal_getch() {
  for (;;) {
    char key[32];
    int mods = web_next_key(key, sizeof key);
    if (mods >= 0) {
      int codes[2];
      if (web_map_key(key, unsigned(mods), codes) == 1) return codes[0];
      continue;
    }
    web_wait(1000);
  }
}
