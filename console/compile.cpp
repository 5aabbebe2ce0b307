// Placeholder until this part lands.
#include "console/compile.h"

void Compile(int, int) {}
