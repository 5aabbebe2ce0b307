// The window backend: the surface shown in an SDL2 window (2x where the
// screen allows, resizable down to 640x480 with the picture kept in
// proportion at a whole scale, nearest-neighbour; F11 or Alt+Enter for the
// whole screen) and the PC key queue filled from SDL's key events.
//
// The picture is drawn into the window's own pixels (SDL's window surface,
// shared memory on X11) and only the rectangle that changed since the last
// frame is sent to the display, so that a frame costs little even where
// no graphics hardware helps.
//
// A running program polls kbhit() between instructions. That poll only
// tests the queue; every 1024th poll also reads the monotonic clock, and
// events are pumped (and the window presented, at most about 60 times a
// second, when the surface changed) once a few milliseconds have passed.
// While a program runs at full speed, presenting takes at most about a
// thirtieth of the time: where a present is slow, frames come further
// apart. A paced run waits between its slices in window_wait_until_ns,
// which presents a frame every sixtieth of a second and ends early for a
// key.
#include <SDL.h>
#include <SDL_syswm.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/keyqueue.h"
#include "platform/shown.h"
#include "platform/surface.h"

namespace {
SDL_Window* g_win = nullptr;
// Where the picture lies in the window's surface: its scale and top left
// corner, for the surface of this size (a new size lays it out again).
struct Layout {
  SDL_Surface* surface = nullptr;
  int w = 0, h = 0;  // the part of the surface that the window shows
  int scale = 1, x = 0, y = 0;
} g_layout;
unsigned long g_frames = 0;  // frames presented
bool g_video = false;
std::string g_error = "no error";
std::string g_title = "sim51";

KeyQueue<0x3FF> g_keys;

uint64_t g_last_pump = 0;
uint64_t g_last_present = 0;
uint32_t g_presented = 0;
bool g_dirty = true;  // present even if the surface did not change

constexpr uint64_t kPumpMs = 4;
constexpr uint64_t kFrameMs = 16;
constexpr uint64_t kRunShare = 30;  // a run spends at most 1/30 of its time presenting
uint64_t g_run_frame_ms = kFrameMs;  // the frame time a running program gets
constexpr uint64_t kBlinkMs = 500;


uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

bool queue_empty() { return g_keys.empty(); }

void push_codes(const int* codes, int n) { g_keys.push(codes, n); }

int pop() { return g_keys.pop(); }

// The picture is drawn in whole multiples only: shrunk below 1x, the 8x8
// and 8x16 glyphs lose rows and the digits read wrong. The window keeps at
// least 640x480; a window made smaller anyway (a window manager that does
// not honour the minimum) is grown back.
void fit_scale() {
  if (!g_win) return;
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

// The size of the window as the display shows it. SDL's own figure can
// differ: without a window manager X keeps the window's size when SDL asks
// for the whole screen, and SDL's surface then has the screen's size.
void shown_size(int* w, int* h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(g_win, &info) && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes a;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) {
      *w = a.width;
      *h = a.height;
    }
  }
}

// The picture as the window shows it, to find what changed since.
ShownPicture g_shown;

// Draws the picture into the window's surface at the largest whole scale
// that fits, centred on black, and returns the part of the surface that
// changed: all of it when the surface is new or has another size, else the
// rectangle around the pixels that differ from what it shows (empty when
// none does).
SDL_Rect draw_picture(SDL_Surface* ws) {
  Layout& l = g_layout;
  bool laid_out = ws == l.surface;
  if (!laid_out || g_dirty) {
    // After an event (a new size, the whole screen) the window may show
    // another part of the surface than before.
    int w = ws->w, h = ws->h;
    shown_size(&w, &h);
    w = std::min(w, ws->w);
    h = std::min(h, ws->h);
    laid_out = laid_out && w == l.w && h == l.h;
    l.w = w;
    l.h = h;
  }
  if (!laid_out) {
    l.surface = ws;
    l.scale = std::max(1, std::min(l.w / SCREEN_W, l.h / SCREEN_H));
    l.x = std::max(0, (l.w - SCREEN_W * l.scale) / 2);
    l.y = std::max(0, (l.h - SCREEN_H * l.scale) / 2);
    SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
  }
  gfx_sync();
  const PixelRect r = g_shown.Take(!laid_out);
  if (r.empty()) return SDL_Rect{0, 0, 0, 0};
  int x0 = r.x0, x1 = r.x1;
  const int y0 = r.y0;
  int y1 = r.y1;
  uint32_t lut[16];
  for (int i = 0; i < 16; ++i) {
    uint8_t rgb[3];
    ega_to_rgb(surface.palette[i] & 0x3F, rgb);
    lut[i] = SDL_MapRGB(ws->format, rgb[0], rgb[1], rgb[2]);
  }
  if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return SDL_Rect{0, 0, 0, 0};
  const int bpp = ws->format->BytesPerPixel;
  const int sc = l.scale;
  // A window smaller than the picture (a window manager that ignores the
  // minimum size) shows its top left part.
  x1 = std::min(x1, (l.w - l.x) / sc);
  y1 = std::min(y1, (l.h - l.y) / sc);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = surface.pix[y];
    uint8_t* line = static_cast<uint8_t*>(ws->pixels) + size_t(l.y + y * sc) * size_t(ws->pitch) +
                    size_t(l.x + x0 * sc) * size_t(bpp);
    if (bpp == 4) {
      uint32_t* d = reinterpret_cast<uint32_t*>(line);
      for (int x = x0; x < x1; ++x, d += sc) std::fill_n(d, sc, lut[src[x] & 15]);
    } else {
      uint8_t* d = line;
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < sc; ++k, d += bpp) std::memcpy(d, &lut[src[x] & 15], size_t(bpp));
    }
    // The other rows of this one's scale are copies of it.
    for (int k = 1; k < sc; ++k)
      std::memcpy(line + size_t(k) * size_t(ws->pitch), line, size_t(std::max(0, x1 - x0) * sc * bpp));
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  if (!laid_out) return SDL_Rect{0, 0, ws->w, ws->h};
  return SDL_Rect{l.x + x0 * sc, l.y + y0 * sc, (x1 - x0) * sc, (y1 - y0) * sc};
}

// A frame: what changed in the picture is drawn into the window's surface
// and sent to the display (a frame where nothing changed sends nothing).
void present(uint64_t now) {
  if (!g_win || !g_graphics) return;
  const auto started = std::chrono::steady_clock::now();
  SDL_Surface* ws = SDL_GetWindowSurface(g_win);
  if (!ws) return;
  const SDL_Rect changed = draw_picture(ws);
  if (g_dirty || changed.w > 0) {
    // After an event that may have lost the window's contents (exposed,
    // shown, resized) the whole surface goes again.
    if (g_dirty) SDL_UpdateWindowSurface(g_win);
    else SDL_UpdateWindowSurfaceRects(g_win, &changed, 1);
  }
  g_presented = surface.generation;
  g_dirty = false;
  ++g_frames;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  g_run_frame_ms = std::max<uint64_t>(kFrameMs, uint64_t(took.count()) * kRunShare / 1000);
  g_last_present = now;
}

bool needs_present() { return g_dirty || surface.generation != g_presented; }

// A frame when one is due: when the picture changed, or with `every_frame`
// (a paced run keeps the display's rate) whether or not it did.
void present_due(uint64_t now, uint64_t frame_ms = kFrameMs, bool every_frame = false) {
  if (now - g_last_present < frame_ms) return;
  gfx_sync();  // what the board's model holds reaches the pixels only now
  if (every_frame || needs_present()) present(now);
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
    // The window's own pixels, sent to the display where they changed
    // (shared memory on X11), rather than a texture of the whole picture
    // drawn by OpenGL every frame: far cheaper where OpenGL runs in
    // software, and cheap enough everywhere for a 640x480 picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    if (!SDL_GetWindowSurface(g_win)) {
      g_error = SDL_GetError();
      window_destroy();
      return -3;
    }
    fit_scale();
  } else {
    SDL_ShowWindow(g_win);
    SDL_RaiseWindow(g_win);
  }
  SDL_StartTextInput();
  g_keys.clear();
  g_dirty = true;
  return 0;
}

const char* window_error() { return g_error.c_str(); }

unsigned long window_frames() { return g_frames; }

void window_hide() {
  if (!g_win) return;
  SDL_HideWindow(g_win);
  pump();
  g_keys.clear();
}

void window_destroy() {
  if (g_win) SDL_DestroyWindow(g_win);
  g_win = nullptr;
  g_layout = Layout{};
  // SDL_Quit is left out on purpose: the process ends right after this, and
  // unloading the display libraries first only hides their allocations from
  // leak checkers.
}

bool window_kbhit() {
  if (!queue_empty()) return true;
  if (!g_keys.poll_reads_clock()) return false;
  if (!g_win || !g_graphics) return false;
  uint64_t now = now_ms();
  if (now - g_last_pump < kPumpMs) return false;
  g_last_pump = now;
  pump();
  present_due(now, g_run_frame_ms);
  return !queue_empty();
}

unsigned long window_kbhit_quiet() { return g_keys.quiet(); }

void window_kbhit_skip(unsigned long n) { g_keys.skip(n); }

int window_peek() { return g_keys.peek(); }

int window_getch() { return queue_empty() ? wait_key(nullptr) : pop(); }

int window_getch_blink(void (*blink)(bool on)) { return queue_empty() ? wait_key(blink) : pop(); }

void window_wait_until_ns(uint64_t deadline_ns) {
  if (!g_win || !g_graphics) {
    headless_wait_until_ns(deadline_ns);
    return;
  }
  for (;;) {
    pump();
    if (!queue_empty()) return;  // the key goes to the program now
    uint64_t now = monotonic_ns();
    g_last_pump = now / 1000000;
    present_due(now / 1000000, kFrameMs, true);
    now = monotonic_ns();
    if (now >= deadline_ns) return;
    // Woken by an event, the next frame or the deadline. Whole
    // milliseconds, rounded up: a wait that ends late is made up for by
    // the next slice, which starts behind.
    uint64_t wait_ns = deadline_ns - now;
    const uint64_t frame_at = (g_last_present + kFrameMs) * 1000000;
    if (frame_at > now) wait_ns = std::min(wait_ns, frame_at - now);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int((wait_ns + 999999) / 1000000))) handle(e);
  }
}

void window_sleep_until_ns(uint64_t deadline_ns) { headless_sleep_until_ns(deadline_ns); }

const bool kWindowKeepsPauses = true;
const bool kWindowWritesTranscript = false;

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
