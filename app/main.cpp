#include "console/cmdloop.h"
int main() { return sim51_main(); }
