// SET, OPEN and CLOSE: the console commands that wire board devices to
// memory and show or hide them. A closed device keeps its area minus 5 in
// slot 0 of its position, so closing and opening keep area and addresses.
#include "board/place.h"

#include <cstdio>
#include <cstring>

#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "platform/surface.h"

namespace {

struct Device {
  const char* keyword;
  int* pos;
};

// In the order each command searches them.
Device SetOrder(int i) {
  switch (i) {
    case 0: return {"DOT16", m.Dot16Pos};
    case 1: return {"LED1", m.LED0Pos};
    case 2: return {"LED2", m.LED1Pos};
    case 3: return {"DIP1", m.Dip0Pos};
    case 4: return {"DIP2", m.Dip1Pos};
    case 5: return {"KEYB", m.KeybPos};
    case 6: return {"SEG1", m.Seg0Pos};
    case 7: return {"SEG2", m.Seg1Pos};
    case 8: return {"SEG3", m.Seg138Pos};
    case 9: return {"DOT5", m.Dot5Pos};
    case 10: return {"SER", m.SerialPos};
    default: return {nullptr, nullptr};
  }
}

Device CloseOrder(int i) {
  switch (i) {
    case 0: return {"DOT16", m.Dot16Pos};
    case 1: return {"DIP1", m.Dip0Pos};
    case 2: return {"DIP2", m.Dip1Pos};
    case 3: return {"LED1", m.LED0Pos};
    case 4: return {"LED2", m.LED1Pos};
    default: return SetOrder(i);
  }
}

constexpr int kDevices = 11;  // "SER" last; SET takes only the first ten

// The address prompts of SET for a device, in the order they are asked.
int Prompts(const int* pos, const char* const*& prompts) {
  static const char* const kDot16[] = {"\nPosition >  %s:", "\nPin 0-7 >  %s:", "\nPin 8-15>  %s:"};
  static const char* const kDot5[] = {"\nPin 0-4>  %s:", "\nPin a-g>  %s:"};
  static const char* const kOne[] = {"\nPosition>  %s:"};
  if (pos == m.Dot16Pos) { prompts = kDot16; return 3; }
  if (pos == m.Dot5Pos) { prompts = kDot5; return 2; }
  prompts = kOne;
  return 1;
}

}  // namespace

void ClearBoardArea() {
  gfx_setviewport(1, 271, 638, 478, true);
  gfx_clearviewport();
  gfx_setviewport(0, 0, 639, 479, true);
}

void SET(char* command) {
  char answer[80] = {};
  put_string("\n0.Interal RAM   1.External RAM    2.ROM");
  put_string("\nChoice->");
  getstring(answer);
  int c = answer[0] - '0';
  if (c < 0 || c > 2) {
    put_string("\nError !");
    return;
  }
  int* pos = nullptr;
  for (int i = 0; i < kDevices - 1 && !pos; ++i) {
    Device d = SetOrder(i);
    if (std::strstr(command, d.keyword)) pos = d.pos;
  }
  if (!pos) {
    put_string("\nError:Can't find this object !");
    return;
  }
  pos[0] = c;
  const char* const* prompts;
  int n = Prompts(pos, prompts);
  for (int k = 0; k < n; ++k) {
    char old[16], text[64];
    itoh(pos[k + 1], old, 4);
    std::snprintf(text, sizeof text, prompts[k], old);
    put_string(text);
    getstring(answer);
    if (answer[0] != '\0') pos[k + 1] = integer(answer);
  }
}

void OPEN(char* command) {
  bool all = std::strstr(command, "ALL") != nullptr;
  for (int i = 0; i < kDevices; ++i) {
    Device d = SetOrder(i);
    if ((all || std::strstr(command, d.keyword)) && d.pos[0] < 0) d.pos[0] += 5;
  }
  DrawOutput(1);
  DrawInput(1);
}

void CLOSE(char* command) {
  bool all = std::strstr(command, "ALL") != nullptr;
  for (int i = 0; i < kDevices; ++i) {
    Device d = CloseOrder(i);
    if ((all || std::strstr(command, d.keyword)) && d.pos[0] >= 0) d.pos[0] -= 5;
  }
  ClearBoardArea();
  out.Seg138Flag = 0;
  out.Dot16Flag = 0;
  DrawOutput(1);
  DrawInput(1);
}
