// The protocol's input and output (transport.h): the reader thread, the
// queue and the framed writes.
#include "dap/transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "dap/frame.h"

namespace {
// Wakes the reader thread when the transport closes.
int g_wake[2] = {-1, -1};
}  // namespace

Transport::~Transport() {
  if (reader_.joinable()) {
    if (g_wake[1] >= 0) {
      const char c = 0;
      (void)!write(g_wake[1], &c, 1);
    }
    reader_.join();
  }
  for (int* fd : {&in_fd_, &out_fd_, &listen_fd_, &g_wake[0], &g_wake[1]}) {
    if (*fd >= 0 && *fd > 2) close(*fd);
    *fd = -1;
  }
}

bool Transport::OpenStdio(std::string* err) {
  in_fd_ = dup(STDIN_FILENO);
  out_fd_ = dup(STDOUT_FILENO);
  if (in_fd_ < 0 || out_fd_ < 0) {
    *err = std::string("cannot take standard input and output: ") + std::strerror(errno);
    return false;
  }
  fcntl(in_fd_, F_SETFD, FD_CLOEXEC);
  fcntl(out_fd_, F_SETFD, FD_CLOEXEC);
  // From here on the process's own standard output is standard error, and
  // its standard input is empty: only this transport speaks the protocol.
  std::fflush(stdout);
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    *err = std::string("cannot set standard input and output aside: ") + std::strerror(errno);
    return false;
  }
  close(null_fd);
  return true;
}

bool Transport::OpenPort(int port, std::string* err) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    *err = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  const int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(listen_fd_, 1) < 0) {
    *err = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  std::fprintf(stderr, "sim51: waiting for a debugger on 127.0.0.1:%d\n", port);
  int fd;
  do fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *err = std::string("no debugger connected: ") + std::strerror(errno);
    return false;
  }
  close(listen_fd_);
  listen_fd_ = -1;
  in_fd_ = fd;
  out_fd_ = dup(fd);
  return true;
}

void Transport::Start() {
  if (pipe2(g_wake, O_CLOEXEC) < 0) g_wake[0] = g_wake[1] = -1;
  reader_ = std::thread([this] { ReadLoop(); });
}

void Transport::ReadLoop() {
  FrameReader reader;
  char buf[65536];
  for (;;) {
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int n = poll(fds, g_wake[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (g_wake[0] >= 0 && fds[1].revents)) break;
    const ssize_t got = read(in_fd_, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      if (reader.Partial()) std::fprintf(stderr, "sim51: dap: the input ended inside a message\n");
      break;
    }
    reader.Feed(buf, size_t(got));
    FrameReader::Item item;
    while (reader.Next(&item)) {
      if (!item.ok) {
        std::fprintf(stderr, "sim51: dap: message dropped: %s\n", item.error.c_str());
        continue;
      }
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back(std::move(item.message));
      pending_.store(true, std::memory_order_relaxed);
      cv_.notify_all();
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  pending_.store(true, std::memory_order_relaxed);
  cv_.notify_all();
}

bool Transport::Take(nlohmann::json* message, int wait_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  auto ready = [this] { return !queue_.empty() || ended_; };
  if (wait_ms < 0) cv_.wait(lock, ready);
  else if (wait_ms > 0) cv_.wait_for(lock, std::chrono::milliseconds(wait_ms), ready);
  if (queue_.empty()) return false;
  *message = std::move(queue_.front());
  queue_.pop_front();
  pending_.store(!queue_.empty() || ended_, std::memory_order_relaxed);
  return true;
}

bool Transport::Ended() {
  std::lock_guard<std::mutex> lock(mu_);
  return ended_ && queue_.empty();
}

bool Transport::Send(const nlohmann::json& message) {
  const std::string frame = Frame(message);
  std::lock_guard<std::mutex> lock(out_mu_);
  size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = write(out_fd_, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}
