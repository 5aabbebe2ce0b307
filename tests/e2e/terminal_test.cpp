// A headless session typed on a terminal (a pseudo-terminal here): keys are
// read one by one in raw mode, with the terminal's settings put back on
// every way out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "e2e_util.h"

namespace {

class Tty {
 public:
  // With `job`, the program runs as a job of its own in the terminal's
  // session (as a shell with job control starts it), so that Ctrl-Z can
  // stop it; the session's first process waits for it and ends with it.
  // With `out`, standard output goes to that file instead.
  explicit Tty(const std::string& dir, bool job = false, const char* out = nullptr) {
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (out) {
        int f = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (f < 0 || dup2(f, STDOUT_FILENO) < 0) _exit(126);
      }
      if (job) {
        pid_t p = fork();
        if (p > 0) {
          int st = 0;
          while (waitpid(p, &st, 0) < 0 && errno == EINTR) {
          }
          _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
        }
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
      }
      execl(SIM51_BIN, SIM51_BIN, "--headless", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return;
    // Our own hold on the terminal, to read its settings after the end.
    slave_ = open(ptsname(fd_), O_RDWR | O_NOCTTY);
    tcgetattr(slave_, &before_);
  }
  ~Tty() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
    if (slave_ >= 0) close(slave_);
  }
  bool ok() const { return pid_ > 0 && slave_ >= 0; }
  pid_t foreground() const { return tcgetpgrp(fd_); }
  pid_t pid() const { return pid_; }
  const std::string& seen() const { return seen_; }

  bool Wait(const std::string& text) { return ReadUntil(fd_, &seen_, text, 10000); }
  void Type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Types `keys` and waits until `text` has been printed after them.
  bool Answer(const std::string& keys, const std::string& text) {
    size_t from = seen_.size();
    Type(keys);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, size_t(n));
    }
    return true;
  }
  // The raw-mode flags the program changes, now and as they were.
  bool Raw() {
    termios t{};
    tcgetattr(slave_, &t);
    return (t.c_lflag & ICANON) == 0 && (t.c_lflag & ECHO) == 0;
  }
  bool Restored() {
    termios t{};
    tcgetattr(slave_, &t);
    const tcflag_t l = ICANON | ECHO | ISIG | IEXTEN, i = ICRNL | IXON;
    return (t.c_lflag & l) == (before_.c_lflag & l) && (t.c_iflag & i) == (before_.c_iflag & i);
  }
  // Waits until the terminal's settings are back (the program stopped).
  bool WaitRestored() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Restored())
      if (std::chrono::steady_clock::now() >= until || poll(nullptr, 0, 20) < 0) return false;
    return true;
  }
  // Waits for the program to end, reading what it prints meanwhile; its
  // wait status, -1 when it did not end.
  int End() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        done_ = true;
        return st;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) seen_.append(buf, size_t(n));
      }
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1, slave_ = -1;
  bool done_ = false;
  termios before_{};
  std::string seen_;
};

const char kStarted[] = "Starting the graphics screen ...";
const char kEnvQuestion[] = "Do you want to load TAVEK enviorment? ";
const char kKeyHint[] = "Press a key to leave the start-up picture.";

// Key by key: one key ends the start-up picture without answering the
// question after it; Esc stops a run; the function keys and the arrows
// arrive from their sequences; Backspace edits the line.
TEST(Terminal, KeysOneByOne) {
  Tty t(ScratchDir("tty_keys"));
  if (!t.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_TRUE(t.Wait(kStarted)) << t.seen();
  ASSERT_TRUE(t.Answer("x", kEnvQuestion)) << t.seen();
  ASSERT_TRUE(t.Answer("n\r", "\n>")) << t.seen();
  EXPECT_NE(t.seen().find(std::string(kEnvQuestion) + "n\r\n"), std::string::npos) << t.seen();
  ASSERT_TRUE(t.Answer("A 0\r", "0000 : ")) << t.seen();
  ASSERT_TRUE(t.Answer("SJMP 0\r\r", "\n>")) << t.seen();
  ASSERT_TRUE(t.Answer("G0\r", "Type 'ESC' to stop program...")) << t.seen();
  const struct {
    const char* keys;
    const char* says;
  } run_keys[] = {
      {"\x1bOP", "Input: DipSwitch 1"},  {"\x1b[1;2Q", "Input: DipSwitch 2"}, {"\x1b[[C", "Input: Keyboard"},
      {"\x1b[14~", "PC Serial Emulator"}, {"\x1b[15~", "Interrupt 0"},        {"\x1b[17~", "Interrupt 1"},
  };
  // The speed control, a line each on standard error: from max (the
  // headless default) F7 slows to 100x, then 50x; F9 goes back to max.
  const struct {
    const char* keys;
    const char* says;
  } speed_keys[] = {
      {"\x1b[18~", "sim51 - 12 MHz, 100x\r\n"},
      {"\x1b[18~", "sim51 - 12 MHz, 50x\r\n"},
      {"\x1b[20~", "sim51 - 12 MHz, max\r\n"},
  };
  for (const auto& k : speed_keys) ASSERT_TRUE(t.Answer(k.keys, k.says)) << t.seen();
  EXPECT_NE(t.seen().find("...\r\nsim51 - 12 MHz, 100x\r\nsim51 - 12 MHz, 50x\r\nsim51 - 12 MHz, max\r\n"),
            std::string::npos)
      << t.seen();
  for (const auto& k : run_keys) ASSERT_TRUE(t.Answer(k.keys, k.says)) << t.seen();
  ASSERT_TRUE(t.Answer("\x1b", "0000 :  80 FE      SJMP 0000")) << "Esc alone stops the run\n" << t.seen();
  // Each answer shows at once, before its console line ends, and only once.
  for (const auto& k : run_keys) {
    size_t at = t.seen().find(k.says);
    EXPECT_EQ(t.seen().find(k.says, at + 1), std::string::npos) << k.says << "\n" << t.seen();
  }
  ASSERT_TRUE(t.Answer("B 5X\x7f" "A\r", "5A : 01011010")) << t.seen();
  ASSERT_TRUE(t.Answer("B 1\r", "1 : 00000001")) << t.seen();
  // Up recalls the last line, Up twice the one before.
  ASSERT_TRUE(t.Answer("\x1b[A\x1b[A\r", "\n5A : 01011010")) << t.seen();
  ASSERT_TRUE(t.Answer("\x1bOA\r", "\n5A : 01011010")) << t.seen();
  ASSERT_TRUE(t.Answer("quit\r", "Do you want to save TAVEK enviorment? ")) << t.seen();
  t.Type("n\r");
  int st = t.End();
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_TRUE(t.Restored());
  // Each console line is printed once, as it stands in the console.
  for (const char* line : {"\r\n>G0\r\n", "\r\n>B 5A\r\n", "\r\n>quit\r\n"})
    EXPECT_NE(t.seen().find(line), std::string::npos) << line << "\n" << t.seen();
}

// On a terminal the start-up picture cannot be seen: a line says that a key
// goes on. The session ends on a line end, so that the shell's prompt
// starts a line of its own, and no blank line follows a line that ended.
TEST(Terminal, SaysAKeyGoesOnAndEndsOnALineEnd) {
  const struct {
    const char* name;
    const char* keys;  // typed at the first prompt to end the session
    const char* end;   // what the terminal shows last
  } ways[] = {
      {"ctrl_d", "\x04", "\r\n\r\n>\r\n"},
      {"quit", "QUIT\rn\r", "Do you want to save TAVEK enviorment? n\r\n"},
      {"ctrl_d_at_a_question", "LOAD ENVIRONMENT\r\x04", "\r\nInput File name:\r\n"},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Tty t(ScratchDir(std::string("tty_hint_") + w.name));
    if (!t.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_TRUE(t.Wait(std::string(kStarted) + "\r\n" + kKeyHint + "\r\n")) << t.seen();
    EXPECT_EQ(t.seen().find(kEnvQuestion), std::string::npos) << "asked before the key";
    ASSERT_TRUE(t.Answer("x", kEnvQuestion)) << t.seen();
    ASSERT_TRUE(t.Answer("n\r", "\n>")) << t.seen();
    t.Type(w.keys);
    int st = t.End();
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 0);
    const std::string& seen = t.seen();
    ASSERT_GE(seen.size(), std::strlen(w.end));
    EXPECT_EQ(seen.substr(seen.size() - std::strlen(w.end)), w.end) << seen;
    size_t hint = seen.find(kKeyHint);
    EXPECT_EQ(seen.find(kKeyHint, hint + 1), std::string::npos) << seen;
  }
}

// Keys from a script or a pipe: no such line, no line end added; the
// transcript ends where the session left it.
TEST(Terminal, ScriptsAndPipesSeeNoHint) {
  SimRun r = RunSim(std::string("\nN\nB 1\nLOAD ENVIRONMENT\n"), {}, ScratchDir("tty_hint_pipe"), false);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find(kKeyHint), std::string::npos) << r.out;
  const std::string start =
      "sim51 - Intel 8051 simulator and debugger\n" + std::string(kStarted) + "\n\n" + kEnvQuestion + "N\n";
  EXPECT_EQ(r.out.substr(0, start.size()), start) << r.out;
  const std::string end = "\n>B 1\n1 : 00000001\n>LOAD ENVIRONMENT\nInput File name:";
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
}

// With the transcript in a file, the line being typed shows on the terminal
// (standard error) and the file holds the ended lines only.
TEST(Terminal, TranscriptIntoAFileWhileTyping) {
  std::string dir = ScratchDir("tty_redirect");
  Tty t(dir, false, "out.txt");
  if (!t.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_TRUE(t.Answer("x", kEnvQuestion)) << t.seen();
  EXPECT_EQ(t.seen().find(kStarted), std::string::npos) << "the transcript went to the terminal";
  ASSERT_TRUE(t.Answer("n\rB 5X\x7f", ">B 5X\b\x1b[K")) << t.seen();
  t.Type("\r\x04");
  int st = t.End();
  ASSERT_TRUE(WIFEXITED(st)) << st;
  std::string out = ReadFile(dir + "/out.txt");
  EXPECT_NE(out.find("\nDo you want to load TAVEK enviorment? n\n\n>B 5\n5 : 00000101\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find_first_of("\b\x1b\r"), std::string::npos) << out;
  // The line about the key and the last line end go to the terminal only.
  EXPECT_EQ(out.find(kKeyHint), std::string::npos) << out;
  EXPECT_NE(t.seen().find(kKeyHint), std::string::npos) << t.seen();
  EXPECT_EQ(t.seen().substr(t.seen().size() - 3), ">\r\n") << t.seen();
}

// Every way out puts the terminal back as it was: QUIT, ^D at a prompt (the
// end of input), Ctrl-C, SIGTERM and SIGHUP during a run.
TEST(Terminal, SettingsComeBackOnEveryWayOut) {
  const struct {
    const char* name;
    bool run;          // end it while a program runs
    const char* keys;  // typed to end it, or
    int sig;           // sent to end it
    int exit_code;     // -1: ended by `sig`
  } ways[] = {
      {"quit", false, "quit\rn\r", 0, 0},
      {"ctrl_d", false, "\x04", 0, 0},
      {"ctrl_d_in_a_run", true, "\x04", 0, 0},
      {"ctrl_c", true, "\x03", SIGINT, -1},
      {"sigterm", true, nullptr, SIGTERM, -1},
      {"sighup", true, nullptr, SIGHUP, -1},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    Tty t(ScratchDir(std::string("tty_") + w.name));
    if (!t.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_TRUE(t.Wait(kStarted)) << t.seen();
    ASSERT_TRUE(t.Answer("x", kEnvQuestion)) << t.seen();
    ASSERT_TRUE(t.Answer("n\r", "\n>")) << t.seen();
    EXPECT_TRUE(t.Raw());
    if (w.run) {
      ASSERT_TRUE(t.Answer("G\r", "Type 'ESC' to stop program...")) << t.seen();
    }
    if (w.keys)
      t.Type(w.keys);
    else
      kill(t.pid(), w.sig);
    int st = t.End();
    if (w.exit_code >= 0) {
      ASSERT_TRUE(WIFEXITED(st)) << st << "\n" << t.seen();
      EXPECT_EQ(WEXITSTATUS(st), w.exit_code);
    } else {
      ASSERT_TRUE(WIFSIGNALED(st)) << st << "\n" << t.seen();
      EXPECT_EQ(WTERMSIG(st), w.sig);
    }
    EXPECT_TRUE(t.Restored());
  }
}

// Ctrl-Z gives the terminal back while the program is stopped; continued,
// the program reads key by key again.
TEST(Terminal, StoppedAndContinued) {
  Tty t(ScratchDir("tty_stop"), true);
  if (!t.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_TRUE(t.Wait(kStarted)) << t.seen();
  ASSERT_TRUE(t.Answer("x", kEnvQuestion)) << t.seen();
  ASSERT_TRUE(t.Answer("n\r", "\n>")) << t.seen();
  ASSERT_TRUE(t.Raw());
  pid_t job = t.foreground();
  t.Type("\x1a");
  ASSERT_TRUE(t.WaitRestored());
  kill(-job, SIGCONT);
  ASSERT_TRUE(t.Answer("B 7\r", "7 : 00000111")) << t.seen();
  EXPECT_TRUE(t.Raw());
  t.Type("\x04");
  int st = t.End();
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_TRUE(t.Restored());
}

}  // namespace
