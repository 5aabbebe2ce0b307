// The headless backend's keyboard: keys come from the keystroke script, or,
// on a terminal, from the keys typed there.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/exit.h"
#include "platform/headless/script.h"
#include "platform/headless/terminal.h"

namespace {
KeyScript g_script;
TerminalKeys g_term;
bool g_on_term = false;  // keys typed on a terminal rather than a script
FILE* g_keys_file = nullptr;
std::string (*g_prompt_source)() = nullptr;
// On a terminal: the start of the unfinished console line (the prompt and
// what has been typed after it) as the terminal shows it.
std::string g_live;
// Where that line is shown: standard output, or standard error when only
// that is the terminal (the transcript goes to a file: it gets the ended
// lines only, and the typing still shows).
FILE* g_live_out = stdout;
// On a terminal: the last text written to standard output ended its line
// (the terminal's cursor is at the start of a line, once g_live is empty).
bool g_out_line_start = true;

// Where a session is typed on a terminal and what it shows goes to one.
bool live_on_terminal() { return g_on_term && isatty(fileno(g_live_out)); }

// Brings the terminal's last line up to the unfinished console line: takes
// back what differs from what it shows, then writes the rest.
void show_live() {
  std::string now = g_prompt_source ? g_prompt_source() : std::string();
  size_t same = 0;
  while (same < now.size() && same < g_live.size() && now[same] == g_live[same]) ++same;
  std::string out;
  if (same < g_live.size()) {
    out.assign(g_live.size() - same, '\b');
    out += "\033[K";
  }
  out.append(now, same);
  std::fwrite(out.data(), 1, out.size(), g_live_out);
  std::fflush(g_live_out);
  g_live = now;
}

void take_shot(const std::string& file) {
  std::string err;
  if (!write_screenshot(file.c_str(), &err)) std::fprintf(stderr, "sim51: %s\n", err.c_str());
}
}  // namespace

bool headless_open_script(const std::string& path, std::string* err) {
  g_script.on_shot = take_shot;
  if (path.empty() || path == "-") {
    g_on_term = g_term.start(STDIN_FILENO);
    if (!g_on_term) g_script.set_stream(stdin);
    g_live_out = !isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) ? stderr : stdout;
    return true;
  }
  g_keys_file = std::fopen(path.c_str(), "r");
  if (!g_keys_file) {
    *err = "cannot read the keys file " + path + ": " + std::strerror(errno);
    return false;
  }
  g_script.set_stream(g_keys_file);
  return true;
}

void headless_set_script_text(const std::string& text) {
  g_on_term = false;
  g_script.on_shot = take_shot;
  g_script.set_text(text);
}

void platform_set_prompt_source(std::string (*fn)()) { g_prompt_source = fn; }

void headless_write_line(const char* text, size_t n) {
  std::string_view line(text, n);
  if (!g_live.empty() && g_live_out != stdout) {
    std::fputc('\n', g_live_out);  // the typed line stays on the terminal
    g_live.clear();
  }
  if (!g_live.empty()) {
    // The terminal shows the start of this line already (or all of it,
    // with blanks after it that the line has lost at its end).
    std::string_view shown = g_live;
    if (line.substr(0, shown.size()) == shown)
      line.remove_prefix(shown.size());
    else if (shown.substr(0, line.size()) == line && shown.find_first_not_of(' ', line.size()) == shown.npos)
      line.remove_prefix(line.size());
    else
      std::fputs("\r\033[K", stdout);
    g_live.clear();
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  g_out_line_start = true;
}

void headless_text_written(const char* s, size_t n) {
  g_live.clear();
  if (n > 0) g_out_line_start = s[n - 1] == '\n';
}

void headless_startup_key_hint() {
  if (!live_on_terminal()) return;
  const bool mid_line = g_live_out == stdout && !g_out_line_start;
  std::fputs(mid_line ? "\nPress a key to leave the start-up picture.\n"
                      : "Press a key to leave the start-up picture.\n",
             g_live_out);
  std::fflush(g_live_out);
  if (g_live_out == stdout) g_out_line_start = true;
}

void headless_end_session() {
  if (!live_on_terminal()) return;
  if (!g_live.empty() || (g_live_out == stdout && !g_out_line_start)) {
    std::fputc('\n', g_live_out);
    std::fflush(g_live_out);
  }
  g_live.clear();
  if (g_live_out == stdout) g_out_line_start = true;
}

bool headless_kbhit() {
  if (!g_on_term) return g_script.poll();
  static unsigned looked = 0;
  bool hit = g_term.poll();
  if (g_term.looks() != looked) {
    // Now and then during a run: what a key has put on the console line
    // ("Input: DipSwitch 1") shows before the line ends.
    looked = g_term.looks();
    show_live();
    std::fflush(stdout);
  }
  return hit;
}

unsigned long headless_kbhit_quiet() { return g_on_term ? g_term.quiet() : g_script.quiet(); }

void headless_kbhit_skip(unsigned long n) {
  if (g_on_term)
    g_term.skip(n);
  else
    g_script.skip(n);
}

int headless_peek() { return g_on_term ? g_term.peek() : g_script.peek(); }

int headless_getch() {
  if (g_on_term) std::fflush(stdout);  // a prompt of the standard streams, the echo of a typed key
  int c = g_on_term ? g_term.take() : g_script.take();
  if (c < 0) program_exit(0);  // script exhausted: as QUIT without saving
  return c;
}

int headless_getch_wait() {
  if (g_on_term) {
    show_live();
    std::fflush(stdout);
  }
  int c = g_on_term ? g_term.wait_read() : g_script.wait_read();
  if (c < 0) program_exit(0);
  return c;
}

void headless_wait_until_ns(uint64_t deadline_ns) {
  const uint64_t now = monotonic_ns();
  if (now >= deadline_ns) return;
  if (g_on_term) {
    g_term.wait_for_key(deadline_ns - now);
    return;
  }
  headless_sleep_until_ns(deadline_ns);
}

void headless_sleep_until_ns(uint64_t deadline_ns) {
  const timespec at{time_t(deadline_ns / 1000000000u), long(deadline_ns % 1000000000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

void headless_show_status(const char* text, bool announce) {
  if (!g_on_term || !announce) return;
  // A line of its own: what the terminal showed of the unfinished console
  // line is written again before the next key is read.
  std::fprintf(stderr, "%s%s\n", g_live.empty() ? "" : "\r\033[K", text);
  std::fflush(stderr);
  g_live.clear();
  if (isatty(STDERR_FILENO)) g_out_line_start = true;
}
