#pragma once

void Assembly(char* command);
void CutSpace(char* string);
int ChangeCommand(char* string);
void CutCommand(const char* str1, char* str2);
// Encodes the line as row `index` at `sa` and stores its bytes. False, with
// nothing stored, when an AJMP/ACALL target lies outside the page that the
// chip in force lets it reach from there.
bool AssemblyCommand(char* string, unsigned sa, int index);
// Row of a (changed, upper-cased) line by its shape, or -1.
int FindAsmRow(const char* line);
