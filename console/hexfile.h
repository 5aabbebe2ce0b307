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
// L with the file name given: loads `name` into ROM and says how it went.
void LoadHexFile(const char* name);
void WriteHex(char* command);
void LoadText(char* command, int add);
void load(char* string, int count, FILE* f);
