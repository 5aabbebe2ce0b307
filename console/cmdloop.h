// Start-up and the command loop.
#pragma once

// The whole life of the program; returns the exit code. A `hex_file` is
// loaded as L loads it once the start-up questions are answered.
int sim51_main(const char* hex_file = nullptr);
void HELP();
// Carries out one upper-cased command line; returns true when it was QUIT.
bool Dispatch(char* command);
