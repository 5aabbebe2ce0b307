// Content-Length framing of the protocol's messages (frame.h).
#include "dap/frame.h"

#include <algorithm>
#include <cctype>

namespace {

const char kEnd[] = "\r\n\r\n";
const char kLength[] = "content-length:";
constexpr size_t kLengthSize = sizeof kLength - 1;

// Where "Content-Length:" (any case) first occurs in s from `from` on.
size_t find_length_field(const std::string& s, size_t from) {
  if (s.size() < kLengthSize) return std::string::npos;
  for (size_t i = from; i + kLengthSize <= s.size(); ++i) {
    size_t k = 0;
    while (k < kLengthSize && std::tolower((unsigned char)s[i + k]) == kLength[k]) ++k;
    if (k == kLengthSize) return i;
  }
  return std::string::npos;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

void FrameReader::Feed(const char* data, size_t n) {
  if (state_ == State::kSkip) {
    const size_t skipped = std::min(n, body_);
    body_ -= skipped;
    data += skipped;
    n -= skipped;
    if (body_ == 0) state_ = State::kHeader;
  }
  buf_.append(data, n);
}

bool FrameReader::ParseHeader(size_t end, std::string* error) {
  bool have_length = false;
  size_t at = 0;
  while (at < end) {
    size_t eol = buf_.find("\r\n", at);
    if (eol == std::string::npos || eol > end) eol = end;
    const std::string line = buf_.substr(at, eol - at);
    at = eol + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      *error = "a header line without a field name: \"" + line.substr(0, 60) + "\"";
      return false;
    }
    std::string name = trim(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (name != "content-length") continue;  // other fields are allowed and ignored
    const std::string value = trim(line.substr(colon + 1));
    if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos) {
      *error = "Content-Length is not a number of bytes: \"" + value.substr(0, 40) + "\"";
      return false;
    }
    body_ = size_t(std::stoull(value));
    have_length = true;
  }
  if (!have_length) *error = "a header without Content-Length";
  return have_length;
}

bool FrameReader::Next(Item* out) {
  *out = Item{};
  if (state_ == State::kHeader) {
    // Bytes before a Content-Length field that do not begin a header
    // (what is left of a dropped frame) are dropped, so that the reader
    // finds the next message.
    const size_t field = find_length_field(buf_, 0);
    size_t end = buf_.find(kEnd);
    if (field != std::string::npos && field > 0 && (end == std::string::npos || end > field)) {
      const size_t line_start = buf_.rfind("\r\n", field);
      const bool starts_line = line_start != std::string::npos && line_start + 2 == field;
      const std::string before = buf_.substr(0, field);
      const bool header_like = before.find(':') != std::string::npos && before.find('{') == std::string::npos;
      if (!(starts_line && header_like)) {
        out->error = "dropped " + std::to_string(field) + " bytes that are no message header";
        buf_.erase(0, field);
        return true;
      }
    }
    if (end == std::string::npos) {
      if (buf_.size() <= kMaxHeader) return false;
      out->error = "a header block longer than " + std::to_string(kMaxHeader) + " bytes";
      buf_.erase(0, buf_.size() - (kLengthSize - 1));
      return true;
    }
    if (end > kMaxHeader) {
      out->error = "a header block longer than " + std::to_string(kMaxHeader) + " bytes";
      buf_.erase(0, end + 4);
      return true;
    }
    std::string error;
    const bool ok = ParseHeader(end, &error);
    buf_.erase(0, end + 4);
    if (!ok) {
      out->error = error;
      return true;
    }
    if (body_ > kMaxBody) {
      out->error = "a message of " + std::to_string(body_) + " bytes (at most " + std::to_string(kMaxBody) +
                   " are taken)";
      const size_t skipped = std::min(buf_.size(), body_);
      buf_.erase(0, skipped);
      body_ -= skipped;
      state_ = body_ ? State::kSkip : State::kHeader;  // the rest is skipped as it is fed
      return true;
    }
    state_ = State::kBody;
  }
  if (state_ == State::kSkip) return false;
  if (buf_.size() < body_) return false;
  nlohmann::json j = nlohmann::json::parse(buf_.begin(), buf_.begin() + std::ptrdiff_t(body_), nullptr, false);
  buf_.erase(0, body_);
  body_ = 0;
  state_ = State::kHeader;
  if (j.is_discarded()) {
    out->error = "a message whose body is not JSON";
  } else if (!j.is_object()) {
    out->error = "a message whose body is not a JSON object";
  } else {
    out->ok = true;
    out->message = std::move(j);
  }
  return true;
}

std::string Frame(const nlohmann::json& message) {
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
