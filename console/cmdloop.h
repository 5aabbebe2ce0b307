// Start-up and the command loop.
#pragma once

int sim51_main();  // the whole life of the program; returns the exit code
void HELP();
// Carries out one upper-cased command line; returns true when it was QUIT.
bool Dispatch(char* command);
