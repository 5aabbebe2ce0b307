// Placeholder until this part lands.
#include "image/pcx.h"

int PCXIMAGE::SetPcxImage(char*) { return -1; }
char* PCXIMAGE::GetPcxImage() { return PcxImage; }
char* PCXIMAGE::GetPcxName() { return PcxName; }
int PCXIMAGE::GetPcxHeight() { return Height; }
int PCXIMAGE::GetPcxWidth() { return Width; }
int PCXIMAGE::DeletePcxImage() { return 0; }
void Get_PCX_EGA_File(FILE*, char*, char*, int, int, int) {}
void Decode_PCX_Line(FILE*, char*, int) {}
void Set_EGA_Palette(char*) {}
void RGB2EGA(char*, unsigned char*, int) {}
void Set_Color_Bits(char*, unsigned char, int, int) {}
void ShowStartupPicture() {}
