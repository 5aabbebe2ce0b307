// Drives the assembler and file commands without the graphic console: the
// answers they read come from a list, what they print is collected.
#pragma once

#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/hex_io.h"

class FakeConsole {
 public:
  FakeConsole(std::initializer_list<std::string> answers = {})
      : FakeConsole(std::vector<std::string>(answers)) {}
  explicit FakeConsole(const std::vector<std::string>& answers) : saved_(cmdio) {
    answers_.assign(answers.begin(), answers.end());
    out_.clear();
    asked_ = 0;
    cmdio = {Put, Get};
  }
  ~FakeConsole() { cmdio = saved_; }
  FakeConsole(const FakeConsole&) = delete;
  FakeConsole& operator=(const FakeConsole&) = delete;

  const std::string& out() const { return out_; }
  size_t left() const { return answers_.size(); }
  int asked() const { return asked_; }

 private:
  static void Put(const char* s) { out_ += s; }
  // Like the line editor: at most 70 characters, returned upper-cased. With
  // no answer left it returns an empty line.
  static void Get(char* s) {
    ++asked_;
    std::string a;
    if (!answers_.empty()) {
      a = answers_.front().substr(0, 70);
      answers_.pop_front();
    }
    for (char& c : a)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    std::memcpy(s, a.c_str(), a.size() + 1);
  }

  CmdIO saved_;
  static inline std::deque<std::string> answers_;
  static inline std::string out_;
  static inline int asked_ = 0;
};
