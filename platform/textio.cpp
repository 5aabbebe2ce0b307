// Placeholder until this part lands.
#include "platform/textio.h"

void tc_gotoxy(int, int) {}
int tc_wherex() { return 1; }
int tc_wherey() { return 1; }
void std_write(const char*) {}
void std_printf(const char*, ...) {}
void std_read_word(char* buf, size_t) { buf[0] = 0; }
void transcript_line(const char*) {}
