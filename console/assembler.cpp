// Placeholder until this part lands.
#include "console/assembler.h"

void Assembly(char*) {}
void CutSpace(char*) {}
int ChangeCommand(char*) { return 0; }
void CutCommand(const char*, char* str2) { str2[0] = 0; }
void AssemblyCommand(char*, unsigned, int) {}
int FindAsmRow(const char*) { return -1; }
