// The protocol's framing: each message is a header block ("Content-Length:
// N", other header fields allowed and ignored, each line ended by CR LF, the
// block ended by an empty line) and then N bytes of JSON.
// FrameReader takes the bytes as they arrive, in pieces of any size, and
// hands out whole messages, or the reason a message was dropped. It never
// holds more than one header block and one body (both bounded) at a time.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

class FrameReader {
 public:
  // The largest body and header block accepted. A longer header block is
  // dropped up to its end; a longer body is read past and dropped.
  static constexpr size_t kMaxBody = 16u << 20;
  static constexpr size_t kMaxHeader = 4096;

  struct Item {
    bool ok = false;
    nlohmann::json message;  // an object, when ok
    std::string error;       // why the frame was dropped, when not ok
  };

  // Adds bytes read from the input.
  void Feed(const char* data, size_t n);
  // The next whole message or dropped frame; false when the bytes fed so far
  // hold neither.
  bool Next(Item* out);
  // True when bytes of an unfinished frame are waiting (input that ends
  // here ends in the middle of a message).
  bool Partial() const { return !buf_.empty() || state_ != State::kHeader; }

 private:
  enum class State { kHeader, kBody, kSkip };
  // Reads the header block in buf_[0, end) (end: where its empty line
  // begins); false with *error when it names no length.
  bool ParseHeader(size_t end, std::string* error);

  State state_ = State::kHeader;
  std::string buf_;
  size_t body_ = 0;  // bytes of the body still to come (kBody) or to skip
};

// One frame as the writer sends it.
std::string Frame(const nlohmann::json& message);
