// Placeholder until this part lands.
#include "console/disasm.h"

DisasmState dis;
int DisplayCommand(unsigned, int) { return -1; }
void UnAssembly(char*) {}
