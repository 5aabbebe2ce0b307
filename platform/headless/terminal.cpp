#include "platform/headless/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/keyboard.h"

namespace {

// How long the rest of a key sequence may take to follow its Esc.
constexpr int kSequenceMs = 30;

// ---- Raw mode and its way back --------------------------------------------

int g_fd = -1;
termios g_saved{};
volatile sig_atomic_t g_raw = 0;

void make_raw() {
  termios t = g_saved;
  t.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);  // Ctrl-C and Ctrl-Z still signal
  t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(g_fd, TCSANOW, &t) == 0) g_raw = 1;
}

// Async-signal-safe: tcsetattr is.
void restore() {
  if (!g_raw) return;
  g_raw = 0;
  tcsetattr(g_fd, TCSANOW, &g_saved);
}

void on_end_signal(int sig) {
  restore();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered, with its default action, when the handler returns
}

void on_stop(int) {
  restore();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void on_continue(int) {
  make_raw();
  signal(SIGTSTP, on_stop);
}

void catch_signal(int sig, void (*handler)(int)) {
  struct sigaction old{};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // started ignoring it (nohup): keep that
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// ---- Key sequences ----------------------------------------------------------

// Scan code of the final letter of an SS3 or CSI sequence; 0 for none.
int letter_scan(unsigned char c) {
  switch (c) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'P': case 'Q': case 'R': case 'S': return SCAN_F1 + (c - 'P');
    default: return 0;
  }
}

// Scan code of ESC [ n ~; 0 for none.
int tilde_scan(int n) {
  if (n >= 11 && n <= 15) return SCAN_F1 + (n - 11);
  if (n >= 17 && n <= 21) return SCAN_F1 + 5 + (n - 17);
  return 0;
}

}  // namespace

size_t decode_terminal_keys(std::string_view b, bool complete, std::vector<int>& out) {
  auto ext = [&](int scan) {
    if (scan == 0) return;
    out.push_back(0);
    out.push_back(scan);
  };
  size_t i = 0;
  while (i < b.size()) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (c != KEY_ESC) {
      ++i;
      switch (c) {
        case '\r': case '\n': out.push_back(KEY_ENTER); break;
        case 0x7F: case 0x08: out.push_back(KEY_BS); break;
        case 0x04: out.push_back(-1); break;
        case 0: break;  // would read as the first half of an extended key
        default: out.push_back(c);
      }
      continue;
    }
    // The length of the sequence that starts here, 0 while it is cut short.
    size_t len = 0;
    const unsigned char k = i + 1 < b.size() ? static_cast<unsigned char>(b[i + 1]) : 0;
    if (i + 1 >= b.size()) {
      if (complete) {
        out.push_back(KEY_ESC);
        len = 1;
      }
    } else if (k == 'O') {  // SS3: ESC O letter
      if (i + 2 < b.size()) {
        ext(letter_scan(static_cast<unsigned char>(b[i + 2])));
        len = 3;
      }
    } else if (k == '[' && i + 2 < b.size() && b[i + 2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
      if (i + 3 < b.size()) {
        unsigned char f = static_cast<unsigned char>(b[i + 3]);
        if (f >= 'A' && f <= 'E') ext(SCAN_F1 + (f - 'A'));
        len = 4;
      }
    } else if (k == '[') {  // CSI: ESC [ parameters final
      size_t j = i + 2;
      int first = 0;
      bool in_first = true;
      while (j < b.size() && b[j] >= 0x20 && b[j] <= 0x3F) {
        if (b[j] == ';') in_first = false;
        else if (in_first && b[j] >= '0' && b[j] <= '9' && first < 1000) first = first * 10 + (b[j] - '0');
        ++j;
      }
      if (j < b.size() || complete) {
        if (j < b.size()) ext(b[j] == '~' ? tilde_scan(first) : letter_scan(static_cast<unsigned char>(b[j])));
        len = j < b.size() ? j + 1 - i : b.size() - i;
      }
    } else {  // Esc, then another key (Esc twice, or Alt with a key)
      out.push_back(KEY_ESC);
      len = 1;
    }
    if (len == 0) {
      if (!complete) break;     // wait for the rest
      len = b.size() - i;        // cut short for good: dropped
    }
    i += len;
  }
  return i;
}

bool TerminalKeys::start(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) return false;
  fd_ = g_fd = fd;
  make_raw();
  if (!g_raw) return false;
  std::atexit(restore);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) catch_signal(sig, on_end_signal);
  catch_signal(SIGTSTP, on_stop);
  catch_signal(SIGCONT, on_continue);
  return true;
}

bool TerminalKeys::read_keys(bool block) {
  while (!end_) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, !pending_.empty() ? kSequenceMs : block ? -1 : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0) {
      char buf[256];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {  // the terminal has gone
        end_ = true;
        pending_.clear();
        break;
      }
      pending_.append(buf, size_t(n));
    }
    if (pending_.empty()) {
      if (block) continue;
      return false;
    }
    std::vector<int> keys;
    pending_.erase(0, decode_terminal_keys(pending_, r <= 0, keys));
    for (int k : keys) {
      if (k < 0) {  // ^D: the end of input, as at the end of a script
        end_ = true;
        pending_.clear();
        break;
      }
      q_.push_back(k);
    }
    if (!q_.empty()) return true;
    if (!block && pending_.empty()) return false;
  }
  return !q_.empty();
}

bool TerminalKeys::poll() {
  if (q_.empty() && !end_) {
    // Look at the terminal only now and then: a running program polls
    // between any two instructions.
    if (++idle_polls_ & 0xFFF) return false;
    ++looks_;
    read_keys(false);
  }
  if (!q_.empty()) return true;
  announced_ = end_;
  return end_;
}

unsigned long TerminalKeys::quiet() const {
  if (!q_.empty() || end_) return 0;
  return 0xFFF - (idle_polls_ & 0xFFF);
}

void TerminalKeys::skip(unsigned long n) { idle_polls_ += unsigned(n); }

void TerminalKeys::wait_for_key(uint64_t ns) {
  if (!q_.empty() || end_) return;
  pollfd p{fd_, POLLIN, 0};
  const timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
  if (ppoll(&p, 1, &ts, nullptr) > 0) idle_polls_ |= 0xFFF;  // the next poll looks
}

int TerminalKeys::peek() {
  if (!poll()) return -1;
  return q_.empty() ? KEY_ESC : q_.front();
}

int TerminalKeys::take() {
  if (!q_.empty()) {
    int c = q_.front();
    q_.pop_front();
    return c;
  }
  if (announced_) {  // the end of input stops a run
    announced_ = false;
    return KEY_ESC;
  }
  return wait_read();
}

int TerminalKeys::wait_read() {
  announced_ = false;
  if (q_.empty() && !read_keys(true)) return -1;
  int c = q_.front();
  q_.pop_front();
  return c;
}
