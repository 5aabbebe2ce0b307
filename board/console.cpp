// The text console drawn in graphics: 80 columns of 8x16 cells over rows 0
// to LimitY, kept in ScreenBuf so that it can scroll and redraw itself, with
// the line editor and its 30-line history.
#include "board/console.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/textio.h"

ConsoleState con;
void (*BelowConsoleHook)(int c) = nullptr;

namespace {

constexpr int kCols = 80;
constexpr int kRows = 29;
constexpr int kHistory = 30;
constexpr int kLineMax = 70;
constexpr int kTextRows = 25;  // rows of the platform's text window

bool InBuf(int x, int y) { return x >= 0 && x < kCols && y >= 0 && y < kRows; }

// Hands the row that just ended to the transcript (NUL-terminated copy; a
// full row has no NUL of its own).
void EndLine(int row) {
  if (row < 0 || row >= kRows) return;
  char line[kCols + 1];
  int n = 0;
  while (n < kCols && con.ScreenBuf[row][n] != '\0') {
    line[n] = con.ScreenBuf[row][n];
    ++n;
  }
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
  line[n] = '\0';
  transcript_line(line);
}

void Blink(bool on) {
  if (on)
    ShowCursor();
  else
    HideCursor();
}

}  // namespace

void ResetConsole() {
  // Every row starts as a cleared row (79 blanks), also the rows that only
  // the full-screen console reaches: text placed into them with gotopos
  // past a gap then stays part of the row's text.
  std::memset(con.ScreenBuf, 0, sizeof con.ScreenBuf);
  for (auto& row : con.ScreenBuf) std::memset(row, ' ', 79);
  std::memset(con.msg, 0, sizeof con.msg);
  con.Px = 0;
  con.Py = 0;
  con.LimitY = 15;
}

// The console starts with the board shown.
[[maybe_unused]] static const bool kConsoleStarted = (ResetConsole(), true);

void initial() {
  int err = graphics_start();
  if (err != 0) {
    const char* text = graphics_error_text(err);
    std_printf("Graphics error: %s\n", text);
    std_printf("Press any key to halt:");
    if (!std::strstr(text, "--headless"))
      std_printf("\n(Without a display, sim51 --headless runs on the terminal.)\n");
    getch();
    program_exit(1);
  }
  IRAM(SFR_SP) = 7;
}

void show_char(char c) {
  gfx_blit_cell(con.Px - 1, con.Py, static_cast<unsigned char>(c), 15, 0);
  // 0-based (Px, Py - 1); a row of -1 lies outside the window and is ignored.
  tc_gotoxy(con.Px + 1, con.Py);
}

void Memory(int x, int y, char c) {
  if (InBuf(x, y)) con.ScreenBuf[y][x] = c;
}

void put_char(char c) {
  int x = con.Px;
  Memory(con.Px, con.Py, c);
  if (c == '\n') {
    for (int i = con.Px; i <= 78; ++i) Memory(i, con.Py, ' ');
    EndLine(con.Py);
    ++con.Py;
  } else if (con.Px >= 79) {
    // Last column: draw it, then the line wraps.
    short px = con.Px;
    con.Px = 80;
    if (px == 79) show_char(c);
    EndLine(con.Py);
    con.Px = 0;
    ++con.Py;
  } else {
    ++con.Px;
  }

  if (con.Py > con.LimitY) {
    const int last = con.LimitY < kRows ? con.LimitY : kRows - 1;
    for (int i = 0; i < last; ++i) std::memcpy(con.ScreenBuf[i], con.ScreenBuf[i + 1], kCols);
    std::memset(con.ScreenBuf[last], ' ', 77);
    std::memset(con.ScreenBuf[last] + 77, 0, kCols - 77);
    Redraw(2);
    con.Py = short(con.LimitY);
    con.Px = 0;
    return;
  }
  if (c == '\n') {
    for (int i = x; i <= 78; ++i) gfx_blit_cell(i, con.Py - 1, ' ', 15, 0);
    con.Px = 0;
    tc_gotoxy(1, con.Py);
    return;
  }
  if (x < 79) show_char(c);
}

void put_string(const char* s) {
  for (; *s; ++s) put_char(*s);
}

void gotopos(int x, int y) {
  con.Px = short(x);
  con.Py = short(y);
}

void ClrScr() {
  gfx_clearviewport();
  for (int i = 0; i <= con.LimitY && i < kRows; ++i) {
    std::memset(con.ScreenBuf[i], ' ', 79);
    con.ScreenBuf[i][79] = '\0';
  }
  Redraw(1);
  con.Px = 0;
  con.Py = 0;
}

void Redraw(int c) {
  // Each row's text as show_char draws it, cell by cell; of the text cursor
  // moves that show_char makes, the last one inside the window counts.
  int cursor_col = 0, cursor_row = 0;
  for (int row = 0; row <= con.LimitY && row < kRows; ++row) {
    const char* text = con.ScreenBuf[row];
    const int n = int(strnlen(text, kCols));
    gfx_blit_cells(0, row, reinterpret_cast<const unsigned char*>(text), n, 15, 0);
    if (n > 0 && row >= 1 && row <= kTextRows) {
      cursor_col = (n < kCols ? n : kCols - 1) + 1;
      cursor_row = row;
    }
  }
  if (cursor_row) tc_gotoxy(cursor_col, cursor_row);
  if (con.LimitY != 24 && BelowConsoleHook) BelowConsoleHook(c);
}

void ShowCursor() {
  gfx_setcolor(62);
  gfx_line(8 * con.Px, 16 * con.Py + 16, 8 * con.Px + 8, 16 * con.Py + 16);
}

void HideCursor() {
  gfx_setcolor(0);
  gfx_line(8 * con.Px, 16 * con.Py + 16, 8 * con.Px + 8, 16 * con.Py + 16);
}

int console_row() { return tc_wherey(); }

void getstring(char* s) {
  con.Px = short(tc_wherex() - 1);
  con.Py = short(tc_wherey());
  const short px = con.Px;
  int len = 0;
  int pos = 0;
  ShowCursor();
  int key = getch_blink(Blink);
  while (key != KEY_ENTER && key != KEY_ESC) {
    if (key == 0) {
      int scan = getch();
      HideCursor();
      if (scan == SCAN_UP && pos < kHistory - 1) {
        con.Px = px;
        put_string("                                     ");
        con.Px = px;
        std::memcpy(s, con.msg[pos], kLineMax);
        s[kLineMax] = '\0';
        ++pos;
        put_string(s);
        len = int(std::strlen(s));
      } else if (scan == SCAN_DOWN && pos > 0) {
        con.Px = px;
        put_string("                                     ");
        con.Px = px;
        --pos;
        std::memcpy(s, con.msg[pos], kLineMax);
        s[kLineMax] = '\0';
        len = int(std::strlen(s));
        put_string(s);
      }
      ShowCursor();
    } else if (key >= 32 && key <= 126 && len < kLineMax) {
      s[len++] = char(key);
      HideCursor();
      ++con.Px;
      ShowCursor();
      show_char(char(key));
      Memory(con.Px - 1, con.Py, char(key));  // the row holds what it shows
    } else if (key == KEY_BS && len > 0) {
      --len;
      HideCursor();
      show_char(' ');
      Memory(con.Px - 1, con.Py, ' ');
      --con.Px;
      ShowCursor();
    }
    key = getch_blink(Blink);
  }
  HideCursor();
  s[len] = '\0';

  std::memmove(con.msg[1], con.msg[0], sizeof con.msg[0] * (kHistory - 1));
  std::memset(con.msg[0], 0, sizeof con.msg[0]);
  std::memcpy(con.msg[0], s, size_t(len));

  con.Px = px;
  char line[kLineMax + 4];
  std::snprintf(line, sizeof line, "%s  \n", s);
  for (char* p = s; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  put_string(line);
}
