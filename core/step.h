// One step, by decoding or from the pre-decoded list, and pre-decoding.
#pragma once

int SingleStep();
int DoStep();
// Builds the pre-decoded list for ROM addresses start..end (unsigned, and
// below ROMSIZE); PC is left as it was. Returns false when memory ran out
// (CompileFlag is then 0), else true with CompileFlag 1.
bool CompileRange(unsigned start, unsigned end);
void FreeCompileList();
