// The window backend under a virtual X display: keys from SDL events, the
// occasional event pump of the run-time poll, the blinking cursor of a
// waiting read, and closing the window. The outer test runs this program
// again under xvfb-run; the inner tests do the work there.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/hosttime.h"
#include "platform/surface.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "inner_run.h"
#include "require_tool.h"

// The display libraries keep allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2\nleak:libX11\nleak:libxcb\nleak:libdbus\nleak:libGLX\nleak:libEGL\n"
         "leak:libgallium\nleak:dri\nleak:libLLVM\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

constexpr const char* kInner = "SIM51_WINDOW_UNDER_XVFB";

TEST(WindowBackend, UnderXvfb) {
  REQUIRE_TOOL("xvfb-run", "Xvfb", "xauth", "xdotool");
  ExpectInnerRunPasses(std::string(kInner) + "=1", "timeout 120 xvfb-run -a -s '-screen 0 1600x1200x24'",
                       "WindowInner*", 6);
}

void StartWindow() {
  PlatformOptions o;
  std::string err;
  ASSERT_TRUE(platform_setup(o, &err)) << err;
  ASSERT_EQ(graphics_start(), 0) << graphics_error_text(-2);
}

void PushText(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void PushKey(SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

// The program's one window.
SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 100; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

TEST(WindowInner, KeysFromEventsAndThePollOfARun) {
  if (!std::getenv(kInner)) GTEST_SKIP() << "runs under xvfb-run only";
  StartWindow();
  PushText("a");
  PushKey(SDLK_F1);
  PushKey(SDLK_UP);
  PushText("\xC3\xA9");  // Latin-1 text arrives as its code
  PushKey(SDLK_RETURN);
  const int want[] = {'a', 0, SCAN_F1, 0, SCAN_UP, 0xE9, KEY_ENTER};
  for (int w : want) EXPECT_EQ(getch(), w);

  // A running program's poll pumps the events only now and then, but it
  // sees a key within a few milliseconds.
  PushText("z");
  double until = Now() + 2000;
  long polls = 0;
  bool hit = false;
  while (!(hit = kbhit()) && Now() < until) ++polls;
  ASSERT_TRUE(hit);
  EXPECT_GT(polls, 0);  // not pumped on every poll
  EXPECT_EQ(peekch(), 'z');
  EXPECT_EQ(getch(), 'z');
  graphics_close();
}

// F11 and Alt+Enter switch between the window and the whole screen; they
// are no keys for the program (Alt+Enter queues no Enter), and the repeats
// of a held key change nothing.
TEST(WindowInner, F11AndAltEnterSwitchToTheWholeScreenAndBack) {
  if (!std::getenv(kInner)) GTEST_SKIP() << "runs under xvfb-run only";
  StartWindow();
  SDL_Window* win = TheWindow();
  ASSERT_NE(win, nullptr);
  SDL_Rect screen;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
  int w0 = 0, h0 = 0;
  SDL_GetWindowSize(win, &w0, &h0);
  ASSERT_LT(w0, screen.w);  // a window smaller than the screen to begin with

  struct Case {
    const char* keys;
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    bool full;  // the whole screen afterwards
  };
  const Case cases[] = {
      {"F11", SDLK_F11, 0, false, true},
      {"F11 held", SDLK_F11, 0, true, true},
      {"F11 again", SDLK_F11, 0, false, false},
      {"Alt+Enter", SDLK_RETURN, KMOD_LALT, false, true},
      {"Alt+Enter held", SDLK_RETURN, KMOD_LALT, true, true},
      {"Alt+Enter again", SDLK_RETURN, KMOD_LALT, false, false},
      {"Enter", SDLK_RETURN, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    PushKey(c.sym, c.mod, c.repeat);
    PushText("x");
    if (c.sym == SDLK_RETURN && !c.mod) {
      EXPECT_EQ(getch(), KEY_ENTER);
    }
    EXPECT_EQ(getch(), 'x') << "a key was queued";
    const Uint32 full = SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(SDL_GetWindowFlags(win) & full, c.full ? full : 0u);
    if (!c.full) continue;  // without a window manager, X keeps the window's size
    // The whole screen: the X server tells the new size a little later.
    int w = 0, h = 0;
    for (double until = Now() + 5000; Now() < until && (w != screen.w || h != screen.h);) {
      SDL_WaitEventTimeout(nullptr, 10);
      SDL_PumpEvents();
      SDL_GetWindowSize(win, &w, &h);
    }
    EXPECT_EQ(w, screen.w);
    EXPECT_EQ(h, screen.h);
  }
  graphics_close();
}

std::vector<std::pair<bool, double>> g_blinks;

TEST(WindowInner, WaitingReadBlinksTheCursorTwiceASecondWithoutSpinning) {
  if (!std::getenv(kInner)) GTEST_SKIP() << "runs under xvfb-run only";
  StartWindow();
  g_blinks.clear();
  double start = Now(), cpu = CpuMs();
  int key = getch_blink([](bool on) {
    g_blinks.push_back({on, Now()});
    if (g_blinks.size() == 4) PushText("k");
  });
  double wall = Now() - start;
  cpu = CpuMs() - cpu;
  EXPECT_EQ(key, 'k');
  ASSERT_EQ(g_blinks.size(), 4u);
  double last = start;
  for (size_t i = 0; i < g_blinks.size(); ++i) {
    EXPECT_EQ(g_blinks[i].first, i % 2 == 1) << i;  // off, on, off, on
    double gap = g_blinks[i].second - last;
    EXPECT_GT(gap, 400) << i;
    EXPECT_LT(gap, 1500) << i;
    last = g_blinks[i].second;
  }
  EXPECT_LT(cpu, wall * 0.5) << "the wait used " << cpu << " ms of CPU in " << wall << " ms";
  graphics_close();
}

// Made smaller than 640x480, by the program or from outside (an X client
// that ignores the minimum size), the window keeps the picture at a whole
// scale of at least 1: the digits never lose their rows. The window's own
// pixels show it: the corner pixels of the picture, each a square of the
// scale, at their places in a picture centred on black.
TEST(WindowInner, NeverSmallerThanThePicture) {
  if (!std::getenv(kInner)) GTEST_SKIP() << "runs under xvfb-run only";
  StartWindow();
  SDL_Window* win = SDL_GetWindowFromID(1);
  ASSERT_NE(win, nullptr);
  gfx_setcolor(15);
  gfx_putpixel(0, 0, 15);
  gfx_putpixel(SCREEN_W - 1, SCREEN_H - 1, 15);
  auto settle = [] {
    double until = Now() + 300;
    while (Now() < until) present_if_due();
  };
  auto expect_whole_picture = [&](const char* how) {
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    EXPECT_GE(w, 640) << how;
    EXPECT_GE(h, 480) << how;
    SDL_Surface* ws = SDL_GetWindowSurface(win);
    ASSERT_NE(ws, nullptr) << how;
    ASSERT_EQ(ws->format->BytesPerPixel, 4) << how;
    auto px = [&](int x, int y) {
      return static_cast<const uint32_t*>(ws->pixels)[size_t(y) * size_t(ws->pitch / 4) + size_t(x)];
    };
    const uint32_t white = SDL_MapRGB(ws->format, 255, 255, 255), black = SDL_MapRGB(ws->format, 0, 0, 0);
    // The picture's top left pixel, wherever the picture lies (SDL's surface
    // can be larger than the window as it is shown, kept from the whole
    // screen of an earlier test), is a square of the scale.
    int fx = -1, fy = -1;
    for (int y = 0; y < ws->h && fx < 0; ++y)
      for (int x = 0; x < ws->w; ++x)
        if (px(x, y) == white) {
          fx = x;
          fy = y;
          break;
        }
    ASSERT_GE(fx, 0) << how;
    int scale = 0;
    while (fx + scale < ws->w && px(fx + scale, fy) == white) ++scale;
    ASSERT_GE(scale, 1) << how;
    EXPECT_EQ(scale, std::max(1, std::min(w / SCREEN_W, h / SCREEN_H))) << how;
    ASSERT_LE(fx + SCREEN_W * scale, ws->w) << how;
    ASSERT_LE(fy + SCREEN_H * scale, ws->h) << how;
    for (int k = 0; k < scale * scale; ++k) {
      EXPECT_EQ(px(fx + k % scale, fy + k / scale), white) << how;
      EXPECT_EQ(px(fx + SCREEN_W * scale - 1 - k % scale, fy + SCREEN_H * scale - 1 - k / scale), white) << how;
    }
    EXPECT_EQ(px(fx, fy + scale), black) << how;  // the square ends there
    EXPECT_EQ(px(fx + SCREEN_W * scale - 1, fy + SCREEN_H * scale - 1 - scale), black) << how;
  };
  settle();
  expect_whole_picture("as opened");
  SDL_SetWindowSize(win, 600, 400);
  settle();
  expect_whole_picture("SDL_SetWindowSize");
  ASSERT_EQ(std::system("xdotool search --name '^sim51$' windowsize 600 400 >/dev/null"), 0);
  settle();
  expect_whole_picture("xdotool windowsize");
  SDL_SetWindowSize(win, 3 * SCREEN_W + 40, 3 * SCREEN_H + 10);
  settle();
  expect_whole_picture("three times and more");
  graphics_close();
}

// A paced run's wait in the window keeps the frames coming and ends as soon
// as a key arrives, so that the key reaches the program at once.
TEST(WindowInner, APacedWaitPresentsFramesAndEndsForAKey) {
  if (!std::getenv(kInner)) GTEST_SKIP() << "runs under xvfb-run only";
  StartWindow();
  const HostTime& host = host_time();
  const unsigned long frames = window_frames();
  double start = Now();
  host.wait_until_ns(host.now_ns() + 200000000);  // 200 ms
  EXPECT_GE(Now() - start, 190);
  EXPECT_GE(window_frames() - frames, 2u) << "no frames while waiting";
  PushText("k");
  start = Now();
  for (int i = 0; i < 100 && !kbhit(); ++i) host.wait_until_ns(host.now_ns() + 2000000000);
  EXPECT_LT(Now() - start, 1000) << "the wait did not end for the key";
  EXPECT_EQ(getch(), 'k');
  graphics_close();
}

TEST(WindowInnerDeathTest, ClosingTheWindowEndsTheProgramWithZero) {
  if (!std::getenv(kInner)) GTEST_SKIP() << "runs under xvfb-run only";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartWindow();
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        getch();
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
