// Headless keystroke scripts: the reader and the key semantics behind the
// keyboard functions when there is no window.
//
// A script has two kinds of line. An ordinary line is typed at a prompt: its
// keys, followed by Enter, are offered only to reads that wait for a key
// (a trailing backslash drops the Enter). A line that begins with {RUN}
// holds keys for a running program: they are offered only to the
// non-blocking poll. Braces name keys and actions: {F1}..{F10}, {ESC},
// {ENTER}, {BS}, {TAB}, {UP}, {DOWN}, {LEFT}, {RIGHT}, {WAIT n} (the next n
// polls see no key), {SHOT file.png} (screenshot at this point), and {{ is a
// literal brace.
//
// A prompt may stop taking an ordinary line's keys before its end: the
// console's line editor ends a line at Esc as at Enter. The rest of that
// line is then typed ahead, as keys typed quickly in the window are: a run
// that the line has started takes them at its polls (so that it still
// reaches the {RUN} lines and the end of the script behind them), and the
// next waiting read takes whatever the run leaves. Later lines keep their
// kind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct ScriptItem {
  enum Type : unsigned char { Key, Wait, Shot };
  Type type = Key;
  bool run = false;   // from a {RUN} line
  bool ext = false;   // extended key: delivered as 0, then `code`
  int code = 0;       // key code (or scan code of an extended key)
  int64_t count = 0;  // polls left for Wait (64 bits on every target)
  std::string file;   // Shot target
  long line = 0;      // the script line it came from (KeyScript numbers them)
};

// Parses one script line (without its line end) and appends its items.
// Unknown brace names are typed literally; when `warn` is set, one line
// reports them: the first quoted briefly, the others counted.
void parse_script_line(std::string_view line, std::vector<ScriptItem>& out,
                       std::string* warn = nullptr);

class KeyScript {
 public:
  // Items come from the text (parsed now) ...
  void set_text(std::string_view text);
  // ... or are read line by line from a stream as they are needed.
  void set_stream(FILE* f);

  // Called with the file name of each {SHOT}.
  void (*on_shot)(const std::string& file) = nullptr;

  // Non-blocking test of a running program: true when a {RUN} key is next,
  // or when the script is exhausted (the key is then Esc). Counts {WAIT}.
  bool poll();
  // How many of the next polls are sure to find no key and to do nothing
  // but count (a {WAIT} at the front, an ordinary line next, a terminal not
  // looked at yet); 0 when the next poll has more to do.
  unsigned long quiet();
  // Counts n such polls as made (n at most what quiet() returned).
  void skip(unsigned long n);
  // The key poll() would report, without counting a {WAIT}; -1 if none.
  int peek();
  // getch: the key a poll (or peek) has reported, else a waiting read.
  // Returns -1 when the script is exhausted at a waiting read.
  int take();
  // A read that waits for a key: skips {RUN} items left over from a run.
  // Returns -1 when the script is exhausted.
  int wait_read();

  bool exhausted();  // nothing left (reads the stream to know)

 private:
  enum Fill { Got, End };
  Fill fill();
  int deliver(const ScriptItem& t);
  void do_shot(const ScriptItem& t);
  void append_line(std::string_view line, std::string* warn);
  // A {RUN} item, or the rest of the line a waiting read is taking.
  bool for_polls(const ScriptItem& t) const { return t.run || (typed_line_ && t.line == typed_line_); }

  std::deque<ScriptItem> q_;
  FILE* in_ = nullptr;
  bool eof_ = true;
  int pending_scan_ = -1;  // scan code still due after an extended key's 0
  bool announced_ = false; // a poll or peek reported the item at the front
  long line_no_ = 0;
  long typed_line_ = 0;    // line of the last key a waiting read delivered
};
