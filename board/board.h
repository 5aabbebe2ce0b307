// The board below the console rows.
#pragma once

// Draws the board's frame and its devices (flag c as DrawOutput's: 1 a full
// redraw, the screen cleared for it): what the console's Redraw has drawn
// below its rows (BelowConsoleHook).
void DrawBoardBelow(int c);
