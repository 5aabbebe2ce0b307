// Input devices of the board (DIP switches, keypad) and the live keyboard
// that works them while a program runs.
#pragma once

struct InputState {
  int dip0data, dip1data, keybdata;
  int Fnflag;
  int pos;
  int InputPos;
  int KeyBoardData;
};

extern InputState in;

void ResetInput();

void DrawInput(int flag);
void DipSwitch(int x, int y, int value);
void Keyboard(int x, int y, int value);
int CheckInput();  // 1 when Esc was read
// Called by CheckInput with the scan code of an extended key that the board
// does not use (F7 to F10, the cursor keys); null: such keys do nothing.
extern void (*RunKeyHook)(int scan);
// True while CheckInput has work at every poll, with or without a key (the
// keypad selected with F3 feeds its byte to the program, a serial input file
// the serial line).
bool InputWorksEveryPoll();

extern const int KeyCodes[16];
