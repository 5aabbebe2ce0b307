// The keyboard functions on the headless backend: the key serial, the end of
// the script, and the window's key mapping.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/keyboard.h"

namespace {

TEST(Keyboard, SerialCountsEachKeyOnceExtendedKeysIncluded) {
  // The trailing backslash keeps Enter off the first line, so the keys are a, F2 and then Left
  // from the run line.
  platform_use_script("a{F2}\\\n{RUN}{LEFT}\n");
  unsigned s0 = key_serial();
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(key_serial(), s0 + 1);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(key_serial(), s0 + 2);
  // The scan code is the second half of F2, whose serial step came with the 0 before it.
  EXPECT_EQ(getch(), SCAN_F1 + 1);
  EXPECT_EQ(key_serial(), s0 + 2);
  EXPECT_EQ(peekch(), 0);
  EXPECT_EQ(key_serial(), s0 + 2);  // peeking takes nothing
  ASSERT_TRUE(kbhit());
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), SCAN_LEFT);
  EXPECT_EQ(key_serial(), s0 + 3);
}

TEST(Keyboard, BlinkingReadTakesTypedKeysAtOnce) {
  platform_use_script("x\n");
  // Static so that the lambda can count without a capture, and reset because the value outlives
  // one run of the test.
  static int calls;
  calls = 0;
  EXPECT_EQ(getch_blink([](bool) { ++calls; }), 'x');
  EXPECT_EQ(calls, 0);
}

TEST(KeyboardDeathTest, WaitingReadAtTheEndOfTheScriptEndsTheProgramWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The first read takes the a; with no Enter after it, the second finds the script used up and
  // must exit, since returning would fail the test.
  EXPECT_EXIT(
      {
        platform_use_script("a\\\n");
        getch();
        getch();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WindowKeys, SdlKeysMapToPcCodes) {
  struct Case {
    int sym;
    unsigned mod;
    // n is how many codes the key gives; where it is below 2, the codes left over are filler and
    // go unchecked.
    int n, c0, c1;
  } cases[] = {
      {SDLK_RETURN, 0, 1, 13, 0},        {SDLK_KP_ENTER, 0, 1, 13, 0},
      {SDLK_ESCAPE, 0, 1, 27, 0},        {SDLK_BACKSPACE, 0, 1, 8, 0},
      {SDLK_F1, 0, 2, 0, 0x3B},          {SDLK_F5, 0, 2, 0, 0x3F},
      {SDLK_F10, 0, 2, 0, 0x44},         {SDLK_UP, 0, 2, 0, 72},
      {SDLK_DOWN, 0, 2, 0, 80},          {SDLK_LEFT, 0, 2, 0, 75},
      {SDLK_RIGHT, 0, 2, 0, 77},         {SDLK_KP_8, 0, 2, 0, 72},
      {SDLK_KP_8, KMOD_NUM, 0, 0, 0},    {SDLK_a, 0, 0, 0, 0},  // letters arrive as text
      {SDLK_F11, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a slot counted in n but left unwritten fails the comparison.
    int out[2] = {-1, -1};
    int n = window_map_key(c.sym, c.mod, out);
    ASSERT_EQ(n, c.n) << "sym " << c.sym;
    if (n >= 1) {
      EXPECT_EQ(out[0], c.c0) << "sym " << c.sym;
    }
    if (n == 2) {
      EXPECT_EQ(out[1], c.c1) << "sym " << c.sym;
    }
  }
}

}  // namespace
