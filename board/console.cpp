// Placeholder until this part lands.
#include "board/console.h"

ConsoleState con;
void ResetConsole() {}
void initial() {}
void show_char(char) {}
void Memory(int, int, char) {}
void put_char(char) {}
void put_string(const char*) {}
void gotopos(int, int) {}
void ClrScr() {}
void Redraw(int) {}
void ShowCursor() {}
void HideCursor() {}
void getstring(char* s) { s[0] = 0; }
int console_row() { return 0; }
