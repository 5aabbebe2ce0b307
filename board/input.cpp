// Placeholder until this part lands.
#include "board/input.h"

InputState in;
const int KeyCodes[16] = {};
void ResetInput() {}
void DrawInput(int) {}
void DipSwitch(int, int, int) {}
void Keyboard(int, int, int) {}
int CheckInput() { return 0; }
