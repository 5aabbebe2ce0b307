#pragma once

#include <cstdio>

struct FileState {
  char Filename[30];
  int Fileflag;
};
extern FileState files;

void LoadHex(char* command);
void WriteHex(char* command);
void LoadText(char* command, int add);
void load(char* string, int count, FILE* f);
