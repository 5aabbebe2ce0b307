// Placeholder until this part lands.
#include "core/exec.h"

int go(int index) { return index; }
