/*
 * Disassembles ROM to the console, with dis.asa carrying the listing's continuation address.
 */
#pragma once

struct DisasmState { unsigned asa; };
extern DisasmState dis;

int DisplayCommand(unsigned sa, int x);
void UnAssembly(char* command);
