#pragma once

void Assembly(char* command);
void CutSpace(char* string);
int ChangeCommand(char* string);
void CutCommand(const char* str1, char* str2);
void AssemblyCommand(char* string, unsigned sa, int index);
// Row of a (changed, upper-cased) line by its shape, or -1.
int FindAsmRow(const char* line);
