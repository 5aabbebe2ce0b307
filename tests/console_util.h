// Helpers for the console command tests: a fresh machine and a cleared
// console per test, and the console rows read back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/console.h"
#include "board/input.h"
#include "board/output.h"
#include "console/disasm.h"
#include "console/regmem.h"
#include "core/hooks.h"
#include "core/machine.h"

inline void PutMem(int area, unsigned at, std::initializer_list<int> bytes) {
  for (int b : bytes) m.RAM[area][at++] = uint8_t(b);
}

// A row of 80 blanks with `text` written at `col`, trailing blanks removed:
// the expected form of a console row built from pieces.
struct RowBuilder {
  std::string s = std::string(80, ' ');
  RowBuilder& at(int col, const std::string& text) {
    s.replace(size_t(col), text.size(), text);
    return *this;
  }
  std::string str() const {
    std::string r = s;
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    ResetConsole();
    ResetOutput();
    ResetInput();
    BelowConsoleHook = DrawBoardBelow;
    DrawOutputHook = nullptr;
    WaitingKeyHook = nullptr;
    KeysTakenHook = nullptr;
    m.RAM[0][SFR_SP] = 7;
    dis.asa = 0;
    rm.dsa = 0;
    con.LimitY = 24;  // the whole screen: room for longer answers, no board
    ClrScr();
  }
  void TearDown() override { ResetMachine(); }

  // Row r of the console buffer, up to its end, trailing blanks removed.
  static std::string Row(int r) {
    std::string s;
    for (int x = 0; x < 80 && con.ScreenBuf[r][x] != '\0'; ++x) s += con.ScreenBuf[r][x];
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
  }
  // Rows 0 to the cursor row.
  static std::vector<std::string> Rows() {
    std::vector<std::string> v;
    for (int r = 0; r <= con.Py; ++r) v.push_back(Row(r));
    return v;
  }
  // All rows joined with newlines (for searching).
  static std::string Screen() {
    std::string s;
    for (const auto& r : Rows()) s += r + "\n";
    return s;
  }
  static int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }
  static void Run(void (*handler)(char*), const char* line) {
    char buf[80];
    std::strncpy(buf, line, sizeof buf - 1);
    buf[sizeof buf - 1] = '\0';
    handler(buf);
  }
};
