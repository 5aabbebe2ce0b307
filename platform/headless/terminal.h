// Keys typed on the terminal that a headless session runs on, read one by
// one in raw mode (no line editing, no echo by the terminal), and the
// decoding of the terminal's key sequences into PC key codes.
//
// The terminal's settings are put back on every way out: a normal exit,
// and the signals that end or stop the program (Ctrl-C, SIGTERM, SIGHUP,
// SIGQUIT; after Ctrl-Z they are raw again when the program continues).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Decodes the keys at the front of `bytes` into PC key codes (function and
// cursor keys as 0 and the scan code; Enter, CR or LF, as 13; Backspace,
// DEL or ^H, as 8): xterm, VT100 and Linux-console sequences for F1..F10
// and the arrows; other sequences are dropped. A key sequence cut short at
// the end stays unread (the return value tells how many bytes were taken)
// unless `complete`: then a lone Esc is the Esc key. ^D is -1, the end of
// input.
size_t decode_terminal_keys(std::string_view bytes, bool complete, std::vector<int>& out);

class TerminalKeys {
 public:
  // Puts the terminal on `fd` in raw mode. False when it is no terminal.
  bool start(int fd);

  // As KeyScript: a non-blocking test for a running program (true at the
  // end of input: the key is then Esc), the key it reported, getch and a
  // waiting read (-1 at the end of input).
  bool poll();
  // How many of the next polls are sure to find no key (the terminal is
  // looked at on every 4096th poll only), and those polls counted as made.
  unsigned long quiet() const;
  void skip(unsigned long n);
  int peek();
  // Waits up to `ns` nanoseconds for a key to be typed; when one is, the
  // next poll looks at the terminal.
  void wait_for_key(uint64_t ns);
  // How many times a poll has looked at the terminal so far.
  unsigned looks() const { return looks_; }
  int take();
  int wait_read();

 private:
  // Reads what has been typed; waits for it when `block`. False when
  // nothing came.
  bool read_keys(bool block);

  int fd_ = -1;
  std::deque<int> q_;
  std::string pending_;  // a key sequence not complete yet
  bool end_ = false;
  bool announced_ = false;  // a poll reported the end of input
  unsigned idle_polls_ = 0;
  unsigned looks_ = 0;
};
