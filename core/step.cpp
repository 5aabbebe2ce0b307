// Placeholder until this part lands.
#include "core/step.h"

int SingleStep() { return -1; }
int DoStep() { return -1; }
bool CompileRange(unsigned, unsigned) { return true; }
void FreeCompileList() {}
