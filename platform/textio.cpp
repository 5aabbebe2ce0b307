// The 80x25 text cursor and the standard streams. While graphics are on,
// standard output is drawn at the text cursor in the 8x16 font (white on
// black); at the bottom of the window the text scrolls up one row. The
// headless backend also copies it to the real standard output.
#include "platform/textio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend_impl.h"
#include "platform/keyboard.h"
#include "platform/surface.h"

namespace {
constexpr int kCols = 80, kRows = 25;
int g_col = 1, g_row = 1;

// Moves the text window (the top 25 cell rows) up by one row.
void scroll_up() {
  constexpr int cell = 16;
  gfx_sync();
  std::memmove(&surface.pix[0][0], &surface.pix[cell][0], size_t(SCREEN_W) * cell * (kRows - 1));
  std::memset(&surface.pix[cell * (kRows - 1)][0], 0, size_t(SCREEN_W) * cell);
  ++surface.generation;
}

void new_line() {
  g_col = 1;
  if (g_row < kRows)
    ++g_row;
  else
    scroll_up();
}

void draw_char(unsigned char c) {
  switch (c) {
    case '\n':
      new_line();
      return;
    case '\r':
      g_col = 1;
      return;
    case '\t':
      do draw_char(' ');
      while ((g_col - 1) % 8 != 0 && g_col != 1);
      return;
    case '\b':
      if (g_col > 1) --g_col;
      return;
    default:
      if (c < 32 || c == 127) return;
  }
  gfx_blit_cell(g_col - 1, g_row - 1, c, 15, 0);
  if (g_col < kCols)
    ++g_col;
  else
    new_line();
}

void write_text(const char* s, size_t n) {
  if (g_graphics) {
    for (size_t i = 0; i < n; ++i) draw_char(static_cast<unsigned char>(s[i]));
    if (!g_headless) return;
  }
  if (g_headless) headless_text_written(s, n);
  std::fwrite(s, 1, n, stdout);
}

// A typed line, from the window's or the script's keys, echoed at the text
// cursor. Ends at Enter or Esc.
std::string read_line_keys() {
  std::string line;
  for (;;) {
    int c = getch();
    if (c == KEY_ENTER || c == KEY_ESC) break;
    if (c == 0) {
      getch();  // function and cursor keys mean nothing here
      continue;
    }
    if (c == KEY_BS) {
      if (!line.empty()) {
        line.pop_back();
        if (g_graphics && g_col > 1) {
          --g_col;
          gfx_blit_cell(g_col - 1, g_row - 1, ' ', 15, 0);
        }
      }
      continue;
    }
    if (c < 32 || c > 255 || line.size() >= 255) continue;
    line += char(c);
    char ch = char(c);
    write_text(&ch, 1);
  }
  write_text("\n", 1);
  return line;
}

std::string read_line_stdin() {
  std::fflush(stdout);
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += char(c);
  return line;
}
}  // namespace

void tc_gotoxy(int col, int row) {
  if (col < 1 || col > kCols || row < 1 || row > kRows) return;
  g_col = col;
  g_row = row;
}

int tc_wherex() { return g_col; }
int tc_wherey() { return g_row; }

void std_write(const char* s) {
  if (s) write_text(s, std::strlen(s));
}

void std_printf(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (size_t(n) < sizeof buf) {
    write_text(buf, size_t(n));
    return;
  }
  std::vector<char> big(size_t(n) + 1);
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  write_text(big.data(), size_t(n));
}

void std_read_word(char* buf, size_t n) {
  if (!buf || n == 0) return;
  std::string line = (g_graphics || g_headless) ? read_line_keys() : read_line_stdin();
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  size_t k = 0;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && k + 1 < n)
    buf[k++] = line[i++];
  buf[k] = 0;
}

void transcript_line(const char* text) {
  if (!text || !(g_headless || kWindowWritesTranscript)) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  if (g_headless) {
    headless_write_line(text, n);
  } else {
    std::fwrite(text, 1, n, stdout);
    std::fputc('\n', stdout);
  }
}
