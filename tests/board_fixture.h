// Shared start state and pixel helpers for the board tests.
#pragma once

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "core/machine.h"
#include "platform/surface.h"

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    ResetConsole();
    ResetOutput();
    ResetInput();
    BelowConsoleHook = DrawBoardBelow;
    gfx_reset();
  }
  // Pixels are read as the screen shows them when looked at.
  static int Px(int x, int y) {
    gfx_sync();
    return surface.pix[y][x];
  }
  // Number of pixels of colour c inside the rectangle (corners included).
  static int Count(int x1, int y1, int x2, int y2, int c) {
    gfx_sync();
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += surface.pix[y][x] == c;
    return n;
  }
  // Pixels of any colour other than 0 inside the rectangle.
  static int Lit(int x1, int y1, int x2, int y2) {
    return (x2 - x1 + 1) * (y2 - y1 + 1) - Count(x1, y1, x2, y2, 0);
  }
  static void CloseAll() {
    for (int* p : {m.Dot16Pos, m.Dip0Pos, m.Dip1Pos, m.KeybPos, m.Seg0Pos, m.Seg1Pos,
                   m.Seg138Pos, m.Dot5Pos, m.LED0Pos, m.LED1Pos, m.SerialPos})
      p[0] -= 5;
  }
};
