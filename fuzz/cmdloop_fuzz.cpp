// The command loop fed arbitrary command lines and answers.
//
// The input is a keystroke script, one line per '\n' (braces name keys as
// in any script). After every line a {RUN} line gives a running program Esc
// after a few thousand polls, so G and P end; after the input come empty
// lines and an end mark, so that commands still asking for answers finish
// and the loop stops. Everything stays in the scratch directory: the
// typed characters '/' and '\' are dropped, no file name with a directory
// part is opened, and the shell is never started (a DIR line gets the
// built-in listing, anything else that would go to the shell, and the
// interactive shell, do nothing). Screenshots and {WAIT} are not passed
// through, so an input cannot write images or stall a run, and the step
// count of a trace is kept small.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "board/console.h"
#include "console/cmdloop.h"
#include "fuzz_util.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/system.h"

// Link-time hooks (see fuzz/CMakeLists.txt: -Wl,--wrap of these symbols).
extern "C" {
void __real__Z9shell_runPKc(const char* line);
void __wrap__Z9shell_runPKc(const char* line) {
  std::string args;
  if (dos_is_dir_line(line, &args) && args.find('/') == std::string::npos) __real__Z9shell_runPKc(line);
}
void __wrap__Z17shell_interactivev() {}
FILE* __real__Z9dos_fopenPKcS0_(const char* name, const char* mode);
FILE* __wrap__Z9dos_fopenPKcS0_(const char* name, const char* mode) {
  if (std::strchr(name, '/') || std::strchr(name, '\\')) {
    errno = EACCES;
    return nullptr;
  }
  return __real__Z9dos_fopenPKcS0_(name, mode);
}
}

namespace {

constexpr const char* kEndMark = "~END~";
constexpr int kMaxLines = 48;
constexpr size_t kMaxLineLen = 100;

bool StartsAction(const std::string& s, size_t i) {
  if (s[i] != '{' || i + 1 >= s.size()) return false;
  char c = s[i + 1];
  return c == 'W' || c == 'w' || c == 'S' || c == 's';
}

std::string Clean(const char* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && s.size() < kMaxLineLen; ++i) {
    char c = p[i];
    if (c == '/' || c == '\\' || c == '~' || c == '\r' || c == 0) continue;
    s += c;
  }
  // Drop the brace of every {WAIT ..} and {SHOT ..}, also those that form
  // when a brace goes.
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 0; i < s.size(); ++i)
      if (StartsAction(s, i)) {
        s.erase(i, 1);
        again = true;
      }
  }
  return s;
}

std::string Script(const uint8_t* data, size_t size) {
  std::string script;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  for (int lines = 0; p < end && lines < kMaxLines; ++lines) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    size_t n = size_t((nl ? nl : end) - p);
    script += Clean(p, n);
    script += "\n{RUN}{WAIT 3000}{ESC}\n";
    p += n + (nl ? 1 : 0);
  }
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 6; ++i) script += "\n";
    script += kEndMark;
    script += "\n";
  }
  return script;
}

// A trace prints the registers after every step; keep its count to two
// digits (at most 0xFF steps) so that one input does not run for seconds:
// after the first number (the start) at most two more digits stay in the
// line, as the count gathers the digits of every later number. Done on the
// line as the editor hands it over (history and editing keys can make any
// line).
void CapTrace(char* command) {
  if (command[0] != 'T') return;
  int numbers = 0;
  int later_digits = 0;
  char* out = command;
  for (const char* p = command; *p;) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
      *out++ = *p++;
      continue;
    }
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p)
      if (numbers == 0 || later_digits++ < 2) *out++ = *p;
    ++numbers;
  }
  *out = 0;
}

// What holds after every command, whatever it was given.
void CheckState(const char* command) {
  if (con.Py < 0 || con.Py > 24 || con.Px < 0 || con.Px > 80)
    std::fprintf(stderr, "after \"%s\": console at column %d, row %d\n", command, con.Px, con.Py);
  fuzz::Check(m.PC <= 0xFFFF, "PC left 16 bits");
  fuzz::Check(con.LimitY == 15 || con.LimitY == 24, "the console limit is neither 15 nor 24");
  // (After SWAP back to the board the cursor may stay below row 15 until the
  // next line scrolls; it never leaves the text buffer.)
  fuzz::Check(con.Py >= 0 && con.Py <= 24 && con.Px >= 0 && con.Px <= 80, "the console cursor left the buffer");
  for (const int* p : {m.Dot16Pos, m.Dip0Pos, m.Dip1Pos, m.KeybPos, m.Seg0Pos, m.Seg1Pos, m.Seg138Pos, m.Dot5Pos,
                       m.LED0Pos, m.LED1Pos, m.SerialPos}) {
    int a = p[0] < 0 ? p[0] + 5 : p[0];
    fuzz::Check(a >= 0 && a <= 2, "a device is wired to no memory area");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scope scope;
  port_log_clear();
  platform_use_script(Script(data, size));
  initial();
  ClrScr();
  Redraw(1);

  char command[80];
  for (int pass = 0; pass < kMaxLines + 8; ++pass) {
    put_string("\n>");
    getstring(command);
    if (std::strcmp(command, kEndMark) == 0) break;
    for (char* c = command; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    CapTrace(command);
    char line[80];
    std::memcpy(line, command, sizeof line);
    bool quit = Dispatch(command);
    CheckState(line);
    if (quit) break;
  }
  platform_use_script("");  // release what is left of the script
  return 0;
}
