// Reader of 16-colour, four-plane, run-length encoded PCX pictures.
#pragma once

#include <cstdio>

class PCXIMAGE {
 public:
  char* PcxImage;
  char PcxName[20];
  int Height;
  int Width;
  int Size;

  int SetPcxImage(char* name);
  char* GetPcxImage();
  char* GetPcxName();
  int GetPcxHeight();
  int GetPcxWidth();
  int DeletePcxImage();
};

void Get_PCX_EGA_File(FILE* pcxfile, char* image, char* buf, int bytes_per_line, int width, int height);
void Decode_PCX_Line(FILE* pcxfile, char* image, int bytes_per_line);
void Set_EGA_Palette(char* RGB);
void RGB2EGA(char* EGA_Pal, unsigned char* RGB, int size);
void Set_Color_Bits(char* color, unsigned char RGB, int low, int high);

// Start-up picture: loads tavek.cfg (the current directory first, else where
// the program is installed), puts it with its top-left corner at (165, 100)
// and releases it. Shows nothing when it cannot be loaded.
void ShowStartupPicture();
