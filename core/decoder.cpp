// Placeholder until this part lands.
#include "core/decoder.h"
#include "core/machine.h"

signed char OpcodeRow[256];
int FindCommandOPcode(int, char* out) { out[0] = 0; return 0; }
int IsEqual(const char*, const char*, int) { return 0; }
int SearchRow(unsigned char) { return -1; }
int FindRow(unsigned) { return -1; }
void BuildOpcodeTable() {}
void GetCommand(int, unsigned, char* str) { str[0] = 0; }
void DecodeOperands(int, unsigned) {}
