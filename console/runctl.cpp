// Placeholder until this part lands.
#include "console/runctl.h"

void Trace(char*) {}
void Step(char*) {}
void Go(char*) {}
void SetBreak(char*) {}
int CheckBreakPoint() { return 0; }
void Report(char*) {}
void Reset(char*) {}
