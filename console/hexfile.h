#pragma once

#include <cstdio>

// Room for any path the file system accepts, so that a name is kept whole.
constexpr int FILENAME_SIZE = 4096;

struct FileState {
  char Filename[FILENAME_SIZE];
  int Fileflag;
};
extern FileState files;

void LoadHex(char* command);
void WriteHex(char* command);
void LoadText(char* command, int add);
void load(char* string, int count, FILE* f);
