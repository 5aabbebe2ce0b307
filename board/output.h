// Output devices of the board: LED bars, digits, dot matrices, the decoded
// digit bank and the serial view. Each keeps what it shows as data, updated
// after every instruction; the pixels are drawn from that when the screen is
// looked at.
#pragma once

#include <cstdint>

struct OutputState {
  // The bytes each device last showed (-1 before the first pass).
  int led0data, led1data, seg0data, seg1data;
  int dot5data1, dot5data2;
  int dot16data1, dot16data2, dot16data3;
  int seg138data;
  int Dot16Flag;   // 0: the next pass paints the whole 16x80 matrix
  int Seg138Flag;  // 0: the next pass paints every place of the digit bank
  // What the 16x80 matrix's columns show (rows 0-7 low byte, 8-15 high) and
  // the segment byte of each place of the digit bank (place 0 rightmost).
  uint16_t dot16cols[80];
  uint8_t places[8];
  // serial view
  char data[6][80];
  int posX, posY;
};

extern OutputState out;

void ResetOutput();  // caches -1, paint flags 0, serial view blank

// A pass over the devices (flag 1: every device, as after a clear), drawn at
// once.
void DrawOutput(int flag);
// The same pass on the devices' model only, drawn by ShowOutput.
void UpdateOutput(int flag);
// The pass that follows every instruction (the core's output hook): as
// UpdateOutput, and only after an instruction that changed a byte it reads
// (the core's watch) until ShowOutput.
void OutputAfterInstruction(int flag);
// Draws what changed in the model since it was last drawn: the screen is
// being looked at (also run by gfx_sync).
void ShowOutput();
// Tests: every change is drawn at once, as the model's reference.
void UseReferenceDrawing(bool on);

void LED(int x, int y, int value);
void Seg7(int x, int y, int value, float scale);
void PutDot(int x, int y, int j);
void PutDotSmall(int x, int y, int j);
void Dot57(int x, int y, int valuex, int valuey);
// One column of the 16x80 matrix drawn at (x, y): bit r of the row bytes
// lights row r (and row 8 + r).
void Dot16Column(int x, int y, int i, int valuey1, int valuey2);
void Dot16_80(int x, int y, int valuex, int valuey1, int valuey2);
void Seg138(int x, int y, int seg138);
// Puts one byte into the serial view (CR and LF move to a new line; the view
// scrolls under its last line).
void SerialView(int ch);
// A byte the chip's own serial port sent: shown in the serial view where it
// is placed and the board is on the screen.
void ShowSentByte(int ch);

extern const int SegTable[16];
