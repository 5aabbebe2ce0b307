// Placeholder until this part lands.
#include "platform/keyboard.h"

bool kbhit() { return false; }
int getch() { return 27; }
int peekch() { return -1; }
int getch_blink(void (*)(bool)) { return 13; }
unsigned key_serial() { return 0; }
