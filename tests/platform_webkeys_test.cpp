// The browser build's keys (platform/web/keys.cpp, compiled here natively):
// each key of the page gives the PC codes that the window gives for the
// same key, and characters give their Latin-1 codes as the window's text
// input does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/backend_impl.h"
#include "platform/web/keys.h"

namespace {

TEST(WebKeys, PageKeysMapAsTheWindowMapsTheSameKeys) {
  struct Case {
    const char* dom;
    int sym;
  } cases[] = {
      {"Enter", SDLK_RETURN},    {"Escape", SDLK_ESCAPE},   {"Backspace", SDLK_BACKSPACE}, {"Tab", SDLK_TAB},
      {"ArrowUp", SDLK_UP},      {"ArrowDown", SDLK_DOWN},  {"ArrowLeft", SDLK_LEFT},      {"ArrowRight", SDLK_RIGHT},
      {"Home", SDLK_HOME},       {"End", SDLK_END},         {"PageUp", SDLK_PAGEUP},       {"PageDown", SDLK_PAGEDOWN},
      {"Insert", SDLK_INSERT},   {"Delete", SDLK_DELETE},   {"F1", SDLK_F1},               {"F2", SDLK_F2},
      {"F3", SDLK_F3},           {"F4", SDLK_F4},           {"F5", SDLK_F5},               {"F6", SDLK_F6},
      {"F7", SDLK_F7},           {"F8", SDLK_F8},           {"F9", SDLK_F9},               {"F10", SDLK_F10},
      {"F11", SDLK_F11},         {"F12", SDLK_F12},         {"Shift", SDLK_LSHIFT},        {"Control", SDLK_LCTRL},
  };
  for (const Case& c : cases) {
    int want[2] = {-1, -1}, got[2] = {-1, -1};
    const int n = window_map_key(c.sym, 0, want);
    ASSERT_EQ(web_map_key(c.dom, 0, got), n) << c.dom;
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], want[i]) << c.dom;
  }
}

TEST(WebKeys, CharactersGiveTheirLatin1CodesUnlessCtrlOrAltIsHeld) {
  struct Case {
    std::string key;
    unsigned mods;
    int n, code;
  } cases[] = {
      {"a", 0, 1, 'a'},   {"A", 1, 1, 'A'},      {" ", 0, 1, ' '},      {"~", 1, 1, '~'},
      {"\xC3\xA9", 0, 1, 0xE9},  // é
      {"\xE2\x82\xAC", 0, 0, 0},  // the euro sign has no Latin-1 code
      {"a", 2, 0, 0},     {"a", 4, 0, 0},        {"Dead", 0, 0, 0},     {"F", 1, 1, 'F'},
  };
  for (const Case& c : cases) {
    int out[2] = {-1, -1};
    ASSERT_EQ(web_map_key(c.key.c_str(), c.mods, out), c.n) << c.key;
    if (c.n) {
      EXPECT_EQ(out[0], c.code) << c.key;
    }
  }
}

}  // namespace
