// The board below the console rows: its frame and its devices, as the
// console's Redraw has them drawn.
#include "board/board.h"

#include "board/input.h"
#include "board/output.h"
#include "platform/surface.h"

void DrawBoardBelow(int c) {
  gfx_setcolor(57);
  gfx_rectangle(0, 270, 639, 479);
  // The output devices' pixels wait for the screen to be looked at, except
  // after a full redraw (the screen was cleared for it).
  if (c == 1)
    DrawOutput(c);
  else
    UpdateOutput(c);
  DrawInput(c);
}
