// Shared set-up of the fuzz targets: a private scratch directory as the
// working directory, every subsystem back to its start values before each
// input, and small helpers for reading the input and checking the machine.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/machine.h"

namespace fuzz {

// Once per process: sends standard output to /dev/null (set
// SIM51_FUZZ_VERBOSE=1 to keep it) and wires the board hooks.
void Init();

// All machine, console, board and file state back to the start values, and
// the scratch directory emptied.
void Reset();

// One input: a fresh scratch directory as the working directory until the
// scope ends, when it is removed with what the input left in it (the
// fuzzer's own files stay where it was started), and Reset().
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  int home_;
};

// Absolute path of the scratch directory.
const std::string& Scratch();

// Writes a file in the scratch directory; false when that failed.
bool PutFile(const char* name, const uint8_t* data, size_t size);

// Reads the fuzz input front to back; past its end every read gives 0.
class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t u8() { return pos_ < n_ ? d_[pos_++] : 0; }
  uint16_t u16() { uint16_t hi = u8(); return uint16_t(hi << 8 | u8()); }
  size_t left() const { return n_ - pos_; }
  const uint8_t* rest() const { return d_ + pos_; }
  void skip(size_t k) { pos_ = k > left() ? n_ : pos_ + k; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
};

// Aborts (a finding for the fuzzer) with a message.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// A byte range of Machine that a call may change.
struct Span {
  size_t from, to;
};
#define FUZZ_FIELD(f) \
  ::fuzz::Span { offsetof(Machine, f), offsetof(Machine, f) + sizeof(Machine::f) }
inline Span AreaSpan(int area) {
  size_t at = offsetof(Machine, RAM) + size_t(area) * AREA_STORAGE;
  return {at, at + AREA_STORAGE};
}

// True when the bytes of `a` and `b` in [from, to) are equal.
bool SameBytes(const void* a, const void* b, size_t from, size_t to);

// True when the two machines are equal byte for byte outside the spans.
bool SameExcept(const Machine& a, const Machine& b, std::initializer_list<Span> skip);

}  // namespace fuzz
