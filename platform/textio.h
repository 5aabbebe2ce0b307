// The 80x25 platform text cursor and the standard streams. While graphics
// are on, text written to standard output is drawn at the text cursor in the
// 8x16 font (and, headless, also written to the real standard output);
// before graphics start and after they close the real streams are used.
#pragma once

#include <cstddef>

void tc_gotoxy(int col, int row);  // 1-based; moves outside 80x25 are ignored
int tc_wherex();                   // 1-based column
int tc_wherey();                   // 1-based row

// Standard output.
void std_write(const char* s);
void std_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Reads one whitespace-delimited word from standard input with echo (at most
// n-1 characters); headless: takes a whole typed line and keeps its first word.
void std_read_word(char* buf, size_t n);

// A console line has ended (newline, wrap or scroll): headless writes it to
// standard output with trailing blanks removed, and so does the browser's
// page (its console); the desktop window ignores it.
void transcript_line(const char* text);
