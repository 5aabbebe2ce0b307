// The window backend: the surface shown in an SDL2 window (2x where the
// screen allows, resizable down to 640x480 with the picture kept in
// proportion at a whole scale, nearest-neighbour; F11 or Alt+Enter for the
// whole screen) and the PC key
// queue filled from SDL's key events.
//
// A running program polls kbhit() between instructions. That poll only
// tests the queue; every 1024th poll also reads the monotonic clock, and
// events are pumped (and the window presented, at most about 60 times a
// second, when the surface changed) once a few milliseconds have passed.
// While a program runs, presenting takes at most about a thirtieth of the
// time: where a present is slow (a display without acceleration), frames
// come further apart.
#include <SDL.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/backend_impl.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/surface.h"

namespace {
SDL_Window* g_win = nullptr;
SDL_Renderer* g_ren = nullptr;
SDL_Texture* g_tex = nullptr;
bool g_video = false;
std::string g_error = "no error";
std::string g_title = "sim51";

constexpr unsigned kQueue = 256;
int g_queue[kQueue];
unsigned g_head = 0, g_tail = 0;

unsigned g_polls = 0;
uint64_t g_last_pump = 0;
uint64_t g_last_present = 0;
uint32_t g_presented = 0;
bool g_dirty = true;  // present even if the surface did not change

constexpr unsigned kClockPolls = 0x3FF;  // the clock is read when the poll count has these bits 0
constexpr uint64_t kPumpMs = 4;
constexpr uint64_t kFrameMs = 16;
constexpr uint64_t kRunShare = 30;  // a run spends at most 1/30 of its time presenting
uint64_t g_run_frame_ms = kFrameMs;  // the frame time a running program gets
constexpr uint64_t kBlinkMs = 500;

uint32_t g_pixels[SCREEN_H * SCREEN_W];

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

bool queue_empty() { return g_head == g_tail; }

void push_codes(const int* codes, int n) {
  unsigned used = g_tail - g_head;
  if (used + unsigned(n) > kQueue) return;  // full: the key is dropped whole
  for (int i = 0; i < n; ++i) g_queue[g_tail++ % kQueue] = codes[i];
}

int pop() { return g_queue[g_head++ % kQueue]; }

// The picture is drawn in whole multiples only: shrunk below 1x, the 8x8
// and 8x16 glyphs lose rows and the digits read wrong. The window keeps at
// least 640x480; a window made smaller anyway (a window manager that does
// not honour the minimum) is grown back.
void fit_scale() {
  if (!g_win || !g_ren) return;
  SDL_RenderSetIntegerScale(g_ren, SDL_TRUE);
  if (SDL_GetWindowFlags(g_win) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_win, &w, &h);
  if (w < SCREEN_W || h < SCREEN_H) SDL_SetWindowSize(g_win, std::max(w, SCREEN_W), std::max(h, SCREEN_H));
}

// F11 and Alt+Enter switch between the window and the whole screen.
void toggle_fullscreen() {
  if (!g_win) return;
  bool full = (SDL_GetWindowFlags(g_win) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(g_win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  fit_scale();
  g_dirty = true;
}

void present(uint64_t now) {
  if (!g_ren || !g_graphics) return;
  const auto started = std::chrono::steady_clock::now();
  gfx_sync();
  uint32_t lut[16];
  for (int i = 0; i < 16; ++i) {
    uint8_t rgb[3];
    ega_to_rgb(surface.palette[i] & 0x3F, rgb);
    lut[i] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
  }
  const uint8_t* src = &surface.pix[0][0];
  for (int i = 0; i < SCREEN_W * SCREEN_H; ++i) g_pixels[i] = lut[src[i] & 15];
  SDL_UpdateTexture(g_tex, nullptr, g_pixels, SCREEN_W * 4);
  SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
  SDL_RenderClear(g_ren);
  SDL_RenderCopy(g_ren, g_tex, nullptr, nullptr);
  SDL_RenderPresent(g_ren);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  g_run_frame_ms = std::max<uint64_t>(kFrameMs, uint64_t(took.count()) * kRunShare / 1000);
  g_presented = surface.generation;
  g_last_present = now;
  g_dirty = false;
}

bool needs_present() { return g_dirty || surface.generation != g_presented; }

void present_due(uint64_t now, uint64_t frame_ms = kFrameMs) {
  if (now - g_last_present < frame_ms) return;
  gfx_sync();  // what the board's model holds reaches the pixels only now
  if (needs_present()) present(now);
}

// Latin-1 code of the next character of UTF-8 text, -1 for others.
int next_char(const unsigned char*& p) {
  unsigned c = *p++;
  if (c < 0x80) return int(c);
  if ((c == 0xC2 || c == 0xC3) && (*p & 0xC0) == 0x80) return int(((c & 0x1F) << 6) | (*p++ & 0x3F));
  while ((*p & 0xC0) == 0x80) ++p;
  return -1;
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      program_exit(0);  // closing the window: as QUIT without saving
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) program_exit(0);
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fit_scale();
      g_dirty = true;
      break;
    case SDL_TEXTINPUT: {
      if (!g_graphics) break;
      const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
      while (*p) {
        int c = next_char(p);
        if ((c >= 32 && c < 127) || c >= 0xA0) push_codes(&c, 1);
      }
      break;
    }
    case SDL_KEYDOWN: {
      if (!g_graphics) break;
      SDL_Keycode sym = e.key.keysym.sym;
      if (sym == SDLK_F11 || (sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
        if (!e.key.repeat) toggle_fullscreen();
        break;
      }
      int codes[2];
      int n = window_map_key(e.key.keysym.sym, e.key.keysym.mod, codes);
      if (n) push_codes(codes, n);
      break;
    }
    default:
      break;
  }
}

void pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
}

// Waits for a key; calls blink (when set) every half second.
int wait_key(void (*blink)(bool on)) {
  if (!g_graphics || !g_win) return terminal_getch();
  uint64_t now = now_ms();
  uint64_t next_blink = now + kBlinkMs;
  bool on = true;
  pump();
  while (queue_empty()) {
    now = now_ms();
    if (blink && now >= next_blink) {
      on = !on;
      blink(on);
      next_blink = now + kBlinkMs;
    }
    present_due(now);
    uint64_t wait = blink ? next_blink - std::min(next_blink, now) : 1000;
    if (needs_present()) wait = std::min<uint64_t>(wait, kFrameMs - std::min(kFrameMs, now - g_last_present));
    if (wait == 0) wait = 1;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int(wait))) {
      handle(e);
      pump();
    }
  }
  now = now_ms();
  g_last_pump = now;
  return pop();
}
}  // namespace

int window_map_key(int sym, unsigned mod, int out[2]) {
  auto ext = [&](int scan) {
    out[0] = 0;
    out[1] = scan;
    return 2;
  };
  bool numlock = (mod & KMOD_NUM) != 0;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      out[0] = KEY_ENTER;
      return 1;
    case SDLK_ESCAPE:
      out[0] = KEY_ESC;
      return 1;
    case SDLK_BACKSPACE:
      out[0] = KEY_BS;
      return 1;
    case SDLK_TAB:
      out[0] = 9;
      return 1;
    case SDLK_UP:
      return ext(SCAN_UP);
    case SDLK_DOWN:
      return ext(SCAN_DOWN);
    case SDLK_LEFT:
      return ext(SCAN_LEFT);
    case SDLK_RIGHT:
      return ext(SCAN_RIGHT);
    case SDLK_HOME:
      return ext(71);
    case SDLK_END:
      return ext(79);
    case SDLK_PAGEUP:
      return ext(73);
    case SDLK_PAGEDOWN:
      return ext(81);
    case SDLK_INSERT:
      return ext(82);
    case SDLK_DELETE:
      return ext(83);
    case SDLK_KP_8:
      return numlock ? 0 : ext(SCAN_UP);
    case SDLK_KP_2:
      return numlock ? 0 : ext(SCAN_DOWN);
    case SDLK_KP_4:
      return numlock ? 0 : ext(SCAN_LEFT);
    case SDLK_KP_6:
      return numlock ? 0 : ext(SCAN_RIGHT);
    default:
      break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return ext(SCAN_F1 + (sym - SDLK_F1));
  return 0;
}

int window_start() {
  if (!g_video) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      g_error = SDL_GetError();
      return -2;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
      // SDL found no display and fell back to drawing where nobody sees it.
      g_error = std::string("only SDL's invisible '") + (driver ? driver : "?") + "' video driver is available";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return -2;
    }
    g_video = true;
  }
  if (!g_win) {
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * SCREEN_W && usable.h >= 2 * SCREEN_H)
      scale = 2;
    g_win = SDL_CreateWindow(g_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_W * scale,
                             SCREEN_H * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g_win) {
      g_error = SDL_GetError();
      return -3;
    }
    SDL_SetWindowMinimumSize(g_win, SCREEN_W, SCREEN_H);
    g_ren = SDL_CreateRenderer(g_win, -1, 0);
    if (!g_ren) g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    if (g_ren)
      g_tex = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_W, SCREEN_H);
    if (!g_ren || !g_tex) {
      g_error = SDL_GetError();
      window_destroy();
      return -3;
    }
    SDL_RenderSetLogicalSize(g_ren, SCREEN_W, SCREEN_H);
    fit_scale();
  } else {
    SDL_ShowWindow(g_win);
    SDL_RaiseWindow(g_win);
  }
  SDL_StartTextInput();
  g_head = g_tail = 0;
  g_dirty = true;
  return 0;
}

const char* window_error() { return g_error.c_str(); }

void window_hide() {
  if (!g_win) return;
  SDL_HideWindow(g_win);
  pump();
  g_head = g_tail = 0;
}

void window_destroy() {
  if (g_tex) SDL_DestroyTexture(g_tex);
  if (g_ren) SDL_DestroyRenderer(g_ren);
  if (g_win) SDL_DestroyWindow(g_win);
  g_tex = nullptr;
  g_ren = nullptr;
  g_win = nullptr;
  // SDL_Quit is left out on purpose: the process ends right after this, and
  // unloading the display libraries first only hides their allocations from
  // leak checkers.
}

bool window_kbhit() {
  if (!queue_empty()) return true;
  if (++g_polls & kClockPolls) return false;
  if (!g_win || !g_graphics) return false;
  uint64_t now = now_ms();
  if (now - g_last_pump < kPumpMs) return false;
  g_last_pump = now;
  pump();
  present_due(now, g_run_frame_ms);
  return !queue_empty();
}

// The polls before the next one that reads the clock only count.
unsigned long window_kbhit_quiet() { return queue_empty() ? kClockPolls - (g_polls & kClockPolls) : 0; }

void window_kbhit_skip(unsigned long n) { g_polls += unsigned(n); }

int window_peek() { return queue_empty() ? -1 : g_queue[g_head % kQueue]; }

int window_getch() { return queue_empty() ? wait_key(nullptr) : pop(); }

int window_getch_blink(void (*blink)(bool on)) { return queue_empty() ? wait_key(blink) : pop(); }

void window_wait_until_ns(uint64_t deadline_ns) {
  if (!g_win || !g_graphics) {
    headless_wait_until_ns(deadline_ns);
    return;
  }
  pump();
  if (!queue_empty()) return;  // the key goes to the program now
  uint64_t now = monotonic_ns();
  g_last_pump = now / 1000000;
  present_due(now / 1000000);
  now = monotonic_ns();
  if (now >= deadline_ns) return;
  // One wait, woken by an event, the next frame (when the picture changed)
  // or the deadline. Whole milliseconds, rounded up: a wait that ends late
  // is made up for by the next slice, which starts behind.
  uint64_t wait_ns = deadline_ns - now;
  const uint64_t frame_at = (g_last_present + kFrameMs) * 1000000;
  if (needs_present() && frame_at > now) wait_ns = std::min(wait_ns, frame_at - now);
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, int((wait_ns + 999999) / 1000000))) handle(e);
}

void window_set_title(const char* text) {
  if (g_title == text) return;
  g_title = text;
  if (g_win) SDL_SetWindowTitle(g_win, text);
}

void window_present_if_due() {
  if (!g_win) return;
  uint64_t now = now_ms();
  if (now - g_last_pump >= kPumpMs) {
    g_last_pump = now;
    pump();
  }
  present_due(now);
}

int terminal_getch() {
  std::fflush(stdout);
  termios old{};
  bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios raw = old;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char c = 0;
  ssize_t n;
  do n = read(STDIN_FILENO, &c, 1);
  while (n < 0 && errno == EINTR);
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &old);
  if (n <= 0) return KEY_ESC;
  if (c == '\n') return KEY_ENTER;
  if (c == 127) return KEY_BS;
  return c;
}
