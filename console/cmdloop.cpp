// Placeholder until this part lands.
#include "console/cmdloop.h"

int sim51_main() { return 0; }
void HELP() {}
bool Dispatch(char*) { return false; }
