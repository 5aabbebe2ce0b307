// The headless backend's keyboard: keys come from the keystroke script.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/headless/script.h"
#include "platform/system.h"

namespace {
KeyScript g_script;
FILE* g_keys_file = nullptr;
std::string (*g_prompt_source)() = nullptr;
std::string g_prompt;  // printed before the last typed line
std::string g_shown;   // prompt and typed line, as the terminal shows them

void show_prompt() {
  g_prompt = g_prompt_source ? g_prompt_source() : std::string();
  std::fputs(g_prompt.c_str(), stdout);
}

void typed(const std::string& line) {
  g_shown = g_prompt + line;
  while (!g_shown.empty() && g_shown.back() == ' ') g_shown.pop_back();
  g_prompt.clear();
}

void take_shot(const std::string& file) {
  std::string err;
  if (!write_screenshot(file.c_str(), &err)) std::fprintf(stderr, "sim51: %s\n", err.c_str());
}
}  // namespace

bool headless_open_script(const std::string& path, std::string* err) {
  g_script.on_shot = take_shot;
  if (path.empty() || path == "-") {
    bool tty = isatty(STDIN_FILENO);
    g_script.set_stream(stdin, tty);
    if (tty) {
      g_script.on_wait = show_prompt;
      g_script.on_typed = typed;
    }
    return true;
  }
  g_keys_file = std::fopen(path.c_str(), "r");
  if (!g_keys_file) {
    *err = "cannot read the keys file " + path + ": " + std::strerror(errno);
    return false;
  }
  g_script.set_stream(g_keys_file, false);
  return true;
}

void headless_set_script_text(const std::string& text) {
  g_script.on_shot = take_shot;
  g_script.set_text(text);
}

void platform_set_prompt_source(std::string (*fn)()) { g_prompt_source = fn; }

bool headless_line_shown(const char* text, size_t n) {
  if (g_shown.empty()) return false;
  bool same = g_shown.compare(0, std::string::npos, text, n) == 0;
  g_shown.clear();  // only the line that ends right after the typing
  return same;
}

bool headless_kbhit() { return g_script.poll(); }

unsigned long headless_kbhit_quiet() { return g_script.quiet(); }

void headless_kbhit_skip(unsigned long n) { g_script.skip(n); }

int headless_peek() { return g_script.peek(); }

int headless_getch() {
  int c = g_script.take();
  if (c < 0) program_exit(0);  // script exhausted: as QUIT without saving
  return c;
}

int headless_getch_wait() {
  int c = g_script.wait_read();
  if (c < 0) program_exit(0);
  return c;
}
