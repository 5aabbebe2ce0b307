// Placeholder until this part lands.
#include "console/regmem.h"

RegMemState rm;
void DisplayRegister() {}
void DumpRom(char*) {}
void ModifyMemory(char*) {}
void ModifyRegister(char*) {}
void Binery(char*) {}
void LIST() {}
