// Placeholder until this part lands.
#include "console/envfile.h"

bool SAVEINI(const char*) { return false; }
bool LoadINI(const char*) { return false; }
