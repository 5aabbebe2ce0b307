// The serial log and the serial input file.
#include "board/serial_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/hooks.h"
#include "core/machine.h"
#include "core/peripherals.h"
#include "platform/exit.h"
#include "platform/system.h"

bool serial_in_open = false;

namespace {
int g_log_fd = -1;
std::string g_log_name;
bool g_log_failed = false;
FILE* g_in = nullptr;

// A byte given to the receiver is marked in SbufData until the program
// reads it (the read clears SbufData). The next byte waits for that read,
// as on a line the next byte takes a byte's time to arrive: a program may
// clear RI before it reads SBUF. One that clears RI and never reads gets
// the next byte after kBytePolls polls with RI clear.
constexpr int kWaiting = 0x100;
constexpr unsigned kBytePolls = 1000;
unsigned g_polls_clear = 0;

void LogByte(int byte) {
  if (g_log_failed) return;
  const unsigned char b = static_cast<unsigned char>(byte);
  ssize_t n;
  do n = write(g_log_fd, &b, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) return;
  g_log_failed = true;
  std::fprintf(stderr, "sim51: cannot write the serial log %s: %s\n", g_log_name.c_str(),
               n < 0 ? std::strerror(errno) : "nothing written");
  set_exit_status(1);
}
}  // namespace

bool SerialLogOpen(const std::string& path, std::string* err) {
  g_log_name = path == "-" ? "(standard error)" : path;
  g_log_fd = path == "-" ? STDERR_FILENO : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (g_log_fd < 0) {
    *err = "cannot write the serial log " + path + ": " + std::strerror(errno);
    return false;
  }
  SerialSentHook = LogByte;
  return true;
}

bool SerialInOpen(const std::string& path, std::string* err) {
  // Opened again (a debugger's restart): the input starts over.
  if (g_in) std::fclose(g_in);
  serial_in_open = false;
  g_in = std::fopen(path.c_str(), "rb");
  if (!g_in) {
    *err = "cannot read the serial input " + path + ": " + std::strerror(errno);
    return false;
  }
  serial_in_open = true;
  return true;
}

void SerialInFeed() {
  if (!SerialCanReceive()) {
    g_polls_clear = 0;
    return;
  }
  if ((m.SbufData & kWaiting) && ++g_polls_clear < kBytePolls) return;
  g_polls_clear = 0;
  int c = std::fgetc(g_in);
  if (c == EOF) {
    if (std::ferror(g_in)) {
      std::fprintf(stderr, "sim51: cannot read the serial input: %s\n", std::strerror(errno));
      set_exit_status(1);
    }
    std::fclose(g_in);
    g_in = nullptr;
    serial_in_open = false;
    return;
  }
  SerialReceive(uint8_t(c), kWaiting);
}
