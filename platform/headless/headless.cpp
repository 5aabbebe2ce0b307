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

void take_shot(const std::string& file) {
  std::string err;
  if (!write_screenshot(file.c_str(), &err)) std::fprintf(stderr, "sim51: %s\n", err.c_str());
}
}  // namespace

bool headless_open_script(const std::string& path, std::string* err) {
  g_script.on_shot = take_shot;
  if (path.empty() || path == "-") {
    g_script.set_stream(stdin, isatty(STDIN_FILENO));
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

bool headless_kbhit() { return g_script.poll(); }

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
