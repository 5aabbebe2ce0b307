// The PC key queue of a window backend (the SDL window, the browser's
// canvas), filled from the backend's key events and read by the keyboard's
// polls and reads; and the count of a running program's polls, of which one
// in kClockPolls + 1 reads the clock (the others only test the queue).
// kClockPolls + 1 is a power of two.
#pragma once

template <unsigned kClockPolls>
class KeyQueue {
  static_assert((kClockPolls & (kClockPolls + 1)) == 0, "a power of two less one");

 public:

  bool empty() const { return head_ == tail_; }
  // Stores a key's codes, or drops the key whole when they do not fit.
  void push(const int* codes, int n) {
    if (tail_ - head_ + unsigned(n) > kSize) return;
    for (int i = 0; i < n; ++i) q_[tail_++ % kSize] = codes[i];
  }
  int pop() { return q_[head_++ % kSize]; }
  int peek() const { return empty() ? -1 : q_[head_ % kSize]; }
  void clear() { head_ = tail_ = 0; }

  // Counts a poll; true for one that reads the clock.
  bool poll_reads_clock() { return (++polls_ & kClockPolls) == 0; }
  // The polls before the next one that reads the clock, which only count.
  unsigned long quiet() const { return empty() ? kClockPolls - (polls_ & kClockPolls) : 0; }
  void skip(unsigned long n) { polls_ += unsigned(n); }

 private:
  static constexpr unsigned kSize = 256;
  int q_[kSize] = {};
  unsigned head_ = 0, tail_ = 0;
  unsigned polls_ = 0;
};
