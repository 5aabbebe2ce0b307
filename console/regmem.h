/*
 * Declares the register and memory commands, plus the address where a bare D resumes.
 */
#pragma once

struct RegMemState { unsigned dsa; };
extern RegMemState rm;

void DisplayRegister();
void DumpRom(char* command);
void ModifyMemory(char* string);
void ModifyRegister(char* string);
void Binery(char* command);
void LIST();
