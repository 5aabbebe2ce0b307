// Output devices of the board: LED bars, digits, dot matrices, the decoded
// digit bank and the serial view; DrawOutput redraws what changed.
#pragma once

struct OutputState {
  int led0data, led1data, seg0data, seg1data;
  int dot5data1, dot5data2;
  int dot16data1, dot16data2, dot16data3;
  int seg138data;
  int Dot16Flag;
  int Seg138Flag;
  // serial view
  char data[6][80];
  int posX, posY;
};

extern OutputState out;

void ResetOutput();  // caches -1, paint flags 0, serial view blank

void DrawOutput(int flag);
void LED(int x, int y, int value);
void Seg7(int x, int y, int value, float scale);
void PutDot(int x, int y, int j);
void PutDotSmall(int x, int y, int j);
void Dot57(int x, int y, int valuex, int valuey);
void Dot16_80(int x, int y, int valuex, int valuey1, int valuey2);
void Seg138(int x, int y, int seg138);
void SerialView(int ch);
// A byte the chip's own serial port sent: shown in the serial view where it
// is placed and the board is on the screen.
void ShowSentByte(int ch);

extern const int SegTable[16];
