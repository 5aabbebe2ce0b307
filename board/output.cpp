// Placeholder until this part lands.
#include "board/output.h"

OutputState out;
const int SegTable[16] = {};
void ResetOutput() {}
void DrawOutput(int) {}
void LED(int, int, int) {}
void Seg7(int, int, int, float) {}
void PutDot(int, int, int) {}
void PutDotSmall(int, int, int) {}
void Dot57(int, int, int, int) {}
void Dot16_80(int, int, int, int, int) {}
void Seg138(int, int, int) {}
void SerialView(int) {}
