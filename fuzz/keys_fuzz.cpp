// The keystroke script reader on arbitrary scripts, driven by arbitrary
// reads: the same script given as text and as a stream, and read once with
// every poll made and once leaving out the polls that quiet() vouches for,
// must give the same keys, shots and answers in the same order.
//
// The input: a count byte n, then n bytes of reads (each picks poll, peek,
// take, waiting read or a run of polls of the low bits' length), then the
// script.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/headless/script.h"

namespace {

std::vector<std::string>* g_log = nullptr;
void Shot(const std::string& file) {
  if (g_log) g_log->push_back("shot " + file);
}

// Plays the reads on one reader; returns what each gave.
std::vector<std::string> Play(KeyScript& s, const std::vector<uint8_t>& reads, bool leave_out_quiet) {
  std::vector<std::string> log;
  g_log = &log;
  s.on_shot = Shot;
  auto key = [&](const char* what, int c) {
    fuzz::Check(c >= -1 && c <= 255, "a key outside a byte");
    log.push_back(std::string(what) + std::to_string(c));
  };
  for (uint8_t r : reads) {
    switch (r >> 6) {
      case 0: {
        // A run's polls: up to 63, each taking the key it finds.
        for (unsigned long left = r & 63; left > 0;) {
          if (unsigned long q = leave_out_quiet ? s.quiet() : 0) {
            if (q > left) q = left;
            s.skip(q);
            left -= q;
            continue;
          }
          if (s.poll()) key("poll ", s.take());
          --left;
        }
        break;
      }
      case 1: key("peek ", s.peek()); break;
      case 2: key("take ", s.take()); break;
      case 3: key("wait ", s.wait_read()); break;
    }
  }
  log.push_back(s.exhausted() ? "exhausted" : "more");
  g_log = nullptr;
  return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const size_t n = in.u8();
  std::vector<uint8_t> reads;
  for (size_t i = 0; i < n && in.left() > 0; ++i) reads.push_back(in.u8());
  const std::string script(reinterpret_cast<const char*>(in.rest()), in.left());

  // Each line parses within its length (and Enter), whatever it holds.
  for (size_t start = 0; start <= script.size();) {
    size_t nl = script.find('\n', start);
    if (nl == std::string::npos) nl = script.size();
    std::vector<ScriptItem> items;
    std::string warn;
    parse_script_line(std::string_view(script).substr(start, nl - start), items, &warn);
    fuzz::Check(items.size() <= nl - start + 1, "a line gave more items than it has bytes");
    fuzz::Check(warn.size() < 200, "a warning longer than a line of text");
    start = nl + 1;
  }

  KeyScript text;
  text.set_text(script);
  const std::vector<std::string> by_text = Play(text, reads, false);

  KeyScript quiet;
  quiet.set_text(script);
  fuzz::Check(Play(quiet, reads, true) == by_text, "leaving out quiet polls changed what the script gave");

  std::string copy = script;
  FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (!copy.empty()) {
    if (!f) fuzz::Fail("fmemopen failed");
    KeyScript stream;
    stream.set_stream(f);
    fuzz::Check(Play(stream, reads, false) == by_text, "the script as a stream gave other keys than as text");
    std::fclose(f);
  }
  return 0;
}
