// Graphics mode, clock, delays, shell, printer, parallel port, DOS-style
// files and the program's exit, for both backends.
#include "platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backend_impl.h"
#include "platform/dos.h"
#include "platform/exit.h"
#include "platform/hosttime.h"
#include "platform/parport.h"
#include "platform/surface.h"
#include "platform/textio.h"

bool g_headless = false;
bool g_graphics = false;

namespace {
PlatformOptions g_opts;
bool g_ppdev_failed = false;
std::vector<PortWrite> g_port_log;
constexpr size_t kPortLogMax = size_t(1) << 24;
size_t g_port_log_dropped = 0;
FILE* g_printer = nullptr;
bool g_printer_pipe = false;
bool g_printer_failed = false;
char g_error_text[512];
}  // namespace

// ---- Backend choice ----------------------------------------------------

bool platform_setup(const PlatformOptions& opts, std::string* err) {
  g_opts = opts;
  // A file mask that keeps the owner from reading or writing what the
  // program writes (an environment that starts with 0777) would leave a
  // saved file that the program cannot load again: the owner's bits are
  // cleared, the rest of the mask is kept.
  const mode_t mask = umask(0);
  umask(mask & 077);
  g_headless = opts.headless;
  // The transcript goes out line by line, so that a session that is killed
  // (a timeout in a batch check) keeps every line it printed.
  if (g_headless) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A write beyond the file size limit fails (EFBIG) as on a full disk and
  // is answered as one, instead of ending the program with the output of
  // the session. Programs started from here get the default back.
  signal(SIGXFSZ, SIG_IGN);
  if (g_headless && !headless_open_script(opts.keys, err)) return false;
  if (!opts.parport.empty() && !parport_open(opts.parport, err)) return false;
  return true;
}

const PlatformOptions& platform_options() { return g_opts; }
bool platform_headless() { return g_headless; }

void platform_use_script(const std::string& text) {
  g_opts = PlatformOptions{};
  g_opts.headless = true;
  g_headless = true;
  headless_set_script_text(text);
}

// ---- Graphics ----------------------------------------------------------

int graphics_start() {
  if (!g_headless) {
    int rc = window_start();
    if (rc != 0) return rc;
  }
  gfx_reset();
  g_graphics = true;
  tc_gotoxy(1, 1);
  return 0;
}

const char* graphics_error_text(int code) {
  const char* what = code == -2 ? "no display found" : "the window could not be opened";
  std::snprintf(g_error_text, sizeof g_error_text, "%s (%s); sim51 --headless runs without a window",
                what, window_error());
  return g_error_text;
}

void graphics_close() {
  if (!g_graphics) return;
  g_graphics = false;
  if (!g_headless) window_hide();
}

bool graphics_on() { return g_graphics; }

void present_if_due() {
  if (!g_headless && g_graphics) window_present_if_due();
}

// ---- Clock -------------------------------------------------------------

TimeOfDay time_of_day() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec;
  tm lt{};
  localtime_r(&t, &lt);
  return {lt.tm_hour, lt.tm_min, lt.tm_sec, int(ts.tv_nsec / 10000000)};
}

void delay_ms(int ms) {
  if (g_headless || ms <= 0 || !kWindowKeepsPauses) return;
  const HostTime& host = host_time();
  host.sleep_until_ns(host.now_ns() + uint64_t(ms) * 1000000u);
}

// ---- Shell -------------------------------------------------------------

void shell_run(const char* line) {
  if (!line) return;
  std::string args;
  if (dos_is_dir_line(line, &args)) {
    std_write(dos_dir_listing(args).c_str());
    return;
  }
  std::fflush(stdout);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std_printf("Cannot run the command: %s\n", std::strerror(errno));
    return;
  }
  pid_t pid = fork();
  if (pid < 0) {
    std_printf("Cannot run the command: %s\n", std::strerror(errno));
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    execl("/bin/sh", "sh", "-c", line, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[4097];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buf[n] = 0;
    // NUL bytes in the output would cut the text short; show them as blanks.
    for (ssize_t k = 0; k < n; ++k)
      if (buf[k] == 0) buf[k] = ' ';
    std_write(buf);
  }
  close(fds[0]);
  int st;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
}

void shell_interactive() {
  if (g_headless || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std_write("\nNo terminal to run a shell in; back to sim51.\n");
    std::fflush(stdout);
    return;
  }
  const char* sh = std::getenv("SHELL");
  if (!sh || !*sh) sh = "/bin/sh";
  std::fputc('\n', stdout);  // the shell's prompt on a line of its own
  std::fflush(stdout);
  struct sigaction ign{}, old_int{}, old_quit{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &old_int);
  sigaction(SIGQUIT, &ign, &old_quit);
  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    signal(SIGXFSZ, SIG_DFL);
    execl(sh, sh, static_cast<char*>(nullptr));
    execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int st;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  } else {
    std::fprintf(stderr, "sim51: cannot start %s: %s\n", sh, std::strerror(errno));
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
}

// ---- Printer -----------------------------------------------------------

bool printer_write(const char* s) {
  if (!s) return true;
  if (!g_printer) {
    if (g_printer_failed) return false;
    const std::string& target = g_opts.printer;
    if (!target.empty() && target[0] == '|') {
      std::fflush(stdout);
      sighandler_t xfsz = signal(SIGXFSZ, SIG_DFL);  // for the command, not for us
      g_printer = popen(target.c_str() + 1, "w");
      signal(SIGXFSZ, xfsz);
      g_printer_pipe = true;
    } else {
      // The default printer file is a DOS name like any other: an existing
      // prn.txt is the same file. A named pipe that nobody reads is refused
      // rather than waited on.
      g_printer = target.empty() ? dos_fopen("PRN.TXT", "ab") : fopen_nowait(target.c_str(), "ab");
      g_printer_pipe = false;
    }
    const char* shown = target.empty() ? "PRN.TXT" : target.c_str();
    if (!g_printer) {
      std::fprintf(stderr, "sim51: cannot open the printer %s: %s\n", shown,
                   errno == ENXIO ? "a named pipe that nothing reads" : std::strerror(errno));
      g_printer_failed = true;
      return false;
    }
    struct stat st;
    if (!g_printer_pipe && fstat(fileno(g_printer), &st) == 0 &&
        !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
      std::fprintf(stderr, "sim51: the printer %s is not a file, a character device or a pipe\n", shown);
      std::fclose(g_printer);
      g_printer = nullptr;
      g_printer_failed = true;
      return false;
    }
  }
  size_t n = std::strlen(s);
  // A printer command that has gone away must fail the write, not end sim51.
  struct sigaction ign{}, old{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  bool ok = std::fwrite(s, 1, n, g_printer) == n;
  ok = (std::fflush(g_printer) == 0) && ok;
  sigaction(SIGPIPE, &old, nullptr);
  return ok;
}

// ---- Parallel port -----------------------------------------------------

void port_out(unsigned port, uint8_t value) {
  if (parport_is_open()) {
    if (!parport_write(port, value) && !g_ppdev_failed) {
      g_ppdev_failed = true;
      std::fprintf(stderr, "sim51: parallel port write failed: %s\n", std::strerror(errno));
    }
    return;
  }
  if (g_port_log.size() < kPortLogMax)
    g_port_log.push_back({uint16_t(port), value});
  else
    ++g_port_log_dropped;
}

const char* port_absent_reason() { return parport_absent(); }

const PortWrite* port_log(size_t* count) {
  if (count) *count = g_port_log.size();
  return g_port_log.data();
}

void port_log_clear() {
  g_port_log.clear();
  g_port_log_dropped = 0;
}

std::string port_log_text() {
  std::string out;
  out.reserve(g_port_log.size() * 7);
  char line[16];
  for (const PortWrite& w : g_port_log) {
    std::snprintf(line, sizeof line, "%03X %02X\n", w.port, w.value);
    out += line;
  }
  return out;
}

// ---- Exit --------------------------------------------------------------

namespace {
// What program_exit does before the process ends.
bool FinishPlatform() {
  bool ok = true;
  if (g_headless) headless_end_session();
  if (!g_opts.screenshot.empty()) {
    std::string err;
    if (!write_screenshot(g_opts.screenshot.c_str(), &err)) {
      std::fprintf(stderr, "sim51: %s\n", err.c_str());
      ok = false;
    }
  }
  if (!g_opts.parport_log.empty()) {
    // Stored whole: a log that cannot be written leaves the old one as it was.
    if (!store_whole_file(g_opts.parport_log, port_log_text())) {
      std::fprintf(stderr, "sim51: cannot write the port log %s: %s\n", g_opts.parport_log.c_str(),
                   errno == ENXIO ? "a named pipe that nothing reads" : std::strerror(errno));
      ok = false;
    } else if (g_port_log_dropped) {
      std::fprintf(stderr, "sim51: port log: %zu further writes were not recorded\n", g_port_log_dropped);
    }
  }
  if (g_printer) {
    signal(SIGPIPE, SIG_IGN);
    if (g_printer_pipe)
      pclose(g_printer);
    else
      std::fclose(g_printer);
    g_printer = nullptr;
  }
  parport_close();
  if (!g_headless) window_destroy();
  g_graphics = false;
  return ok;
}

[[maybe_unused]] const bool kExitWorkSet = (set_exit_work(FinishPlatform), true);
}  // namespace
