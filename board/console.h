// The text console drawn in graphics: 80 columns of 8x16 cells, rows 0 to
// LimitY, with its text buffer, cursor, line editor and history.
#pragma once

struct ConsoleState {
  char ScreenBuf[29][80];
  short Px;
  short Py;
  int LimitY;          // 15 (board shown) or 24 (console fills the screen)
  char msg[30][80];    // line history, entry 0 the newest
};

extern ConsoleState con;

void ResetConsole();  // start values (empty buffer and history, LimitY 15)

void initial();   // starts graphics (reports and exits 1 on failure); SP = 7
void show_char(char c);
void Memory(int x, int y, char c);
void put_char(char c);
void put_string(const char* s);
void gotopos(int x, int y);
void ClrScr();
// The rows, then (board shown) what lies below them, flag c as DrawOutput's.
void Redraw(int c);
// What Redraw draws below the rows while the board is shown, with its flag:
// the program's start points it at the board's DrawBoardBelow
// (board/board.h), so that the devices call the console and the console
// calls none of them. Left null, nothing is drawn below.
extern void (*BelowConsoleHook)(int c);
void ShowCursor();
void HideCursor();
// Line editor: s must hold at least 71 characters; returns upper-cased.
void getstring(char* s);
// The current console row as read back from the platform text cursor.
int console_row();
