// Placeholder until this part lands.
#include "console/hexfile.h"

FileState files;
void LoadHex(char*) {}
void WriteHex(char*) {}
void LoadText(char*, int) {}
void load(char* string, int, FILE*) { string[0] = 0; }
