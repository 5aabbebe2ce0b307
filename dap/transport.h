// Where the protocol's messages come from and go to: standard input and
// output, or one client on a TCP port of 127.0.0.1. A reader thread reads
// the input as it arrives and queues the messages, so that a request (a
// pause) is seen while the program runs: the run loop looks at Pending()
// between its slices. Everything else (the machine) stays on the main
// thread. Only whole frames are written to the output.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

class Transport {
 public:
  Transport() = default;
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Takes standard input and output for the protocol: the process's fds 0
  // and 1 are then /dev/null and standard error, so that nothing else (a
  // transcript line, a library's message) reaches the client.
  bool OpenStdio(std::string* err);
  // Listens on 127.0.0.1:port and waits for one client.
  bool OpenPort(int port, std::string* err);
  // Starts the reader thread.
  void Start();

  // The next message; false once the input has ended and the queue is
  // empty. With `wait_ms` 0 it does not wait; otherwise it waits up to that
  // long (negative: until a message or the end).
  bool Take(nlohmann::json* message, int wait_ms);
  // True while a message is queued or the input has ended (a cheap test
  // for the run loop).
  bool Pending() const { return pending_.load(std::memory_order_relaxed); }
  bool Ended();

  // Writes one message as a frame; false when the output is gone.
  bool Send(const nlohmann::json& message);

 private:
  void ReadLoop();

  int in_fd_ = -1;
  int out_fd_ = -1;
  int listen_fd_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<nlohmann::json> queue_;
  bool ended_ = false;
  std::atomic<bool> pending_{false};
  std::mutex out_mu_;
};
