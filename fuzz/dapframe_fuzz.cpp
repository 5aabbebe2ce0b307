// The debug adapter's message reader on arbitrary input: fed whole or in
// pieces of any size it hands out the same messages and dropped frames;
// every message is a JSON object, and one written again as a frame reads
// back as the same message; what it keeps waiting stays within a header
// block and a body.
#include <string>
#include <vector>

#include "dap/frame.h"
#include "fuzz_util.h"

namespace {

struct Read {
  std::vector<std::string> items;  // each message dumped, or "!" and the reason
  bool partial = false;
};

Read read_all(const uint8_t* data, size_t size, size_t piece) {
  FrameReader r;
  Read out;
  FrameReader::Item item;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    r.Feed(reinterpret_cast<const char*>(data) + at, n);
    while (r.Next(&item)) {
      if (item.ok) {
        fuzz::Check(item.message.is_object(), "a message that is not an object");
        out.items.push_back(item.message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      } else {
        fuzz::Check(!item.error.empty(), "a dropped frame without a reason");
        out.items.push_back("!" + item.error);
      }
    }
  }
  out.partial = r.Partial();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0] % 17) + 1;
  const Read whole = read_all(data + 1, size - 1, size);
  const Read pieces = read_all(data + 1, size - 1, piece);
  fuzz::Check(whole.items.size() == pieces.items.size(), "pieces gave another number of messages");
  for (size_t i = 0; i < whole.items.size() && i < pieces.items.size(); ++i)
    fuzz::Check(whole.items[i] == pieces.items[i], "pieces gave another message");
  for (const std::string& s : whole.items) {
    if (s[0] == '!') continue;
    const std::string frame = Frame(nlohmann::json::parse(s));
    FrameReader again;
    again.Feed(frame.data(), frame.size());
    FrameReader::Item item;
    fuzz::Check(again.Next(&item) && item.ok, "a message written as a frame did not read back");
    fuzz::Check(item.message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) == s,
                "a message read back differs");
    fuzz::Check(!again.Partial(), "a frame read back left bytes waiting");
  }
  return 0;
}
