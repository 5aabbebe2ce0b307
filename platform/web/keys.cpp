// The page's key names mapped to PC key codes, as the SDL window maps its
// key presses (Enter, Esc, Backspace, Tab, the cursor block, F1..F10) and
// the text of the others.
#include "platform/web/keys.h"

#include <cstring>

#include "platform/keyboard.h"

namespace {
struct Named {
  const char* key;
  int code;  // >= 0: a plain code; < 0: the extended key of scan code -code
};

constexpr Named kNamed[] = {
    {"Enter", KEY_ENTER},   {"Escape", KEY_ESC},      {"Backspace", KEY_BS},    {"Tab", 9},
    {"ArrowUp", -SCAN_UP},  {"ArrowDown", -SCAN_DOWN}, {"ArrowLeft", -SCAN_LEFT}, {"ArrowRight", -SCAN_RIGHT},
    {"Home", -71},          {"End", -79},             {"PageUp", -73},          {"PageDown", -81},
    {"Insert", -82},        {"Delete", -83},
};

// The Latin-1 code of text that is one character, -1 otherwise.
int latin1(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  if (p[0] && !p[1]) return p[0] < 0x80 ? p[0] : -1;
  if ((p[0] == 0xC2 || p[0] == 0xC3) && (p[1] & 0xC0) == 0x80 && !p[2]) return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  return -1;
}
}  // namespace

int web_map_key(const char* key, unsigned mods, int out[2]) {
  for (const Named& n : kNamed) {
    if (std::strcmp(key, n.key) != 0) continue;
    if (n.code >= 0) {
      out[0] = n.code;
      return 1;
    }
    out[0] = 0;
    out[1] = -n.code;
    return 2;
  }
  if (key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
    int f = key[1] - '0';
    if (key[2] == '0' && !key[3] && f == 1) f = 10;
    else if (key[2]) f = 0;
    if (f >= 1 && f <= 10) {
      out[0] = 0;
      out[1] = SCAN_F1 + f - 1;
      return 2;
    }
    return 0;
  }
  // Text: what SDL's text input gives, so not with Ctrl or Alt held.
  if (mods & 6) return 0;
  int c = latin1(key);
  if ((c >= 32 && c < 127) || c >= 0xA0) {
    out[0] = c;
    return 1;
  }
  return 0;
}
