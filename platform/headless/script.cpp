#include "platform/headless/script.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/keyboard.h"

namespace {

struct NamedKey {
  const char* name;
  bool ext;
  int code;
};

constexpr NamedKey kNamedKeys[] = {
    {"ESC", false, KEY_ESC},     {"ENTER", false, KEY_ENTER}, {"BS", false, KEY_BS},
    {"TAB", false, 9},           {"UP", true, SCAN_UP},       {"DOWN", true, SCAN_DOWN},
    {"LEFT", true, SCAN_LEFT},   {"RIGHT", true, SCAN_RIGHT}, {"F1", true, SCAN_F1},
    {"F2", true, SCAN_F1 + 1},   {"F3", true, SCAN_F1 + 2},   {"F4", true, SCAN_F1 + 3},
    {"F5", true, SCAN_F1 + 4},   {"F6", true, SCAN_F1 + 5},   {"F7", true, SCAN_F1 + 6},
    {"F8", true, SCAN_F1 + 7},   {"F9", true, SCAN_F1 + 8},   {"F10", true, SCAN_F10},
};

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Reads the action or key named inside braces. Returns false when unknown.
bool parse_brace(std::string_view name, bool run, ScriptItem& item) {
  item = ScriptItem{};
  item.run = run;
  for (const NamedKey& k : kNamedKeys) {
    if (equals_nocase(name, k.name)) {
      item.type = ScriptItem::Key;
      item.ext = k.ext;
      item.code = k.code;
      return true;
    }
  }
  if (starts_with_nocase(name, "WAIT ")) {
    std::string num(name.substr(5));
    char* end = nullptr;
    const long long n = std::strtoll(num.c_str(), &end, 10);
    while (end && *end == ' ') ++end;
    if (num.empty() || !end || *end || n < 0) return false;  // a count past the range waits the longest
    item.type = ScriptItem::Wait;
    item.count = n;
    return true;
  }
  if (starts_with_nocase(name, "SHOT ")) {
    std::string_view f = name.substr(5);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    if (f.empty()) return false;
    item.type = ScriptItem::Shot;
    item.file = std::string(f);
    return true;
  }
  return false;
}

// Longest text between braces that can name something: SHOT and a path.
constexpr size_t kMaxBraceName = 5 + 4096;
// How much of an unknown name a warning quotes.
constexpr size_t kQuoted = 24;

}  // namespace

void parse_script_line(std::string_view line, std::vector<ScriptItem>& out, std::string* warn) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  bool run = false;
  if (starts_with_nocase(line, "{RUN}")) {
    run = true;
    line.remove_prefix(5);
  }
  bool enter = !run;
  if (!line.empty() && line.back() == '\\') {
    line.remove_suffix(1);
    enter = false;
  }
  auto literal = [&](unsigned char c) {
    if (c == 0) return;  // a NUL would read as the first half of an extended key
    ScriptItem k;
    k.run = run;
    k.code = c;
    out.push_back(k);
  };
  // The first unknown name is quoted in the warning, briefly, and the others
  // only counted: a line of many unclosed braces costs no more than its
  // length. The next closing brace is looked for again only once passed.
  std::string_view first_unknown;
  long unknown = 0;
  size_t close = 0;
  bool close_known = false;
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c != '{') {
      literal(c);
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '{') {
      literal('{');
      ++i;
      continue;
    }
    if (!close_known || (close != std::string_view::npos && close <= i)) {
      close = line.find('}', i + 1);
      close_known = true;
    }
    ScriptItem item;
    if (close != std::string_view::npos && close - i - 1 <= kMaxBraceName &&
        parse_brace(line.substr(i + 1, close - i - 1), run, item)) {
      out.push_back(item);
      i = close;
      continue;
    }
    if (unknown++ == 0)
      first_unknown = close == std::string_view::npos ? line.substr(i) : line.substr(i, close - i + 1);
    literal('{');
  }
  if (warn && unknown > 0) {
    std::string what(first_unknown.substr(0, kQuoted));
    if (first_unknown.size() > kQuoted) what += "...";
    *warn += "unknown key name " + what;
    if (unknown > 1) *warn += " and " + std::to_string(unknown - 1) + " more";
    *warn += unknown > 1 ? " (typed as they stand)\n" : " (typed as it stands)\n";
  }
  if (enter) literal(KEY_ENTER);
}

void KeyScript::set_text(std::string_view text) {
  q_.clear();
  in_ = nullptr;
  eof_ = true;
  pending_scan_ = -1;
  announced_ = false;
  line_no_ = 0;
  typed_line_ = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    append_line(text.substr(start, end - start), nullptr);
    start = end + 1;
  }
}

void KeyScript::append_line(std::string_view line, std::string* warn) {
  std::vector<ScriptItem> items;
  parse_script_line(line, items, warn);
  ++line_no_;
  for (ScriptItem& t : items) t.line = line_no_;
  q_.insert(q_.end(), items.begin(), items.end());
}

void KeyScript::set_stream(FILE* f) {
  q_.clear();
  in_ = f;
  eof_ = (f == nullptr);
  pending_scan_ = -1;
  announced_ = false;
  line_no_ = 0;
  typed_line_ = 0;
}

KeyScript::Fill KeyScript::fill() {
  while (q_.empty()) {
    if (eof_) return End;
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n = getline(&line, &cap, in_);
    if (n < 0) {
      std::free(line);
      eof_ = true;
      return End;
    }
    std::string warn;
    append_line(std::string_view(line, size_t(n)), &warn);
    std::free(line);
    if (!warn.empty()) std::fprintf(stderr, "sim51: keys line %ld: %s", line_no_, warn.c_str());
  }
  return Got;
}

void KeyScript::do_shot(const ScriptItem& t) {
  if (on_shot) on_shot(t.file);
}

int KeyScript::deliver(const ScriptItem& t) {
  if (t.ext) {
    pending_scan_ = t.code;
    return 0;
  }
  return t.code;
}

bool KeyScript::poll() {
  if (pending_scan_ >= 0) return true;
  for (;;) {
    if (q_.empty() && fill() == End) {
      announced_ = true;
      return true;
    }
    ScriptItem& t = q_.front();
    if (!for_polls(t)) return false;
    switch (t.type) {
      case ScriptItem::Wait:
        if (t.count > 0) {
          --t.count;
          return false;
        }
        q_.pop_front();
        break;
      case ScriptItem::Shot:
        do_shot(t);
        q_.pop_front();
        break;
      case ScriptItem::Key:
        announced_ = true;
        return true;
    }
  }
}

unsigned long KeyScript::quiet() {
  constexpr unsigned long kAlways = 1ul << 30;
  if (pending_scan_ >= 0) return 0;
  if (q_.empty()) {
    if (eof_) return 0;
    if (fill() != Got) return 0;  // as the next poll would read the file
  }
  const ScriptItem& t = q_.front();
  if (!for_polls(t)) return kAlways;  // a prompt line: no poll takes it
  if (t.type == ScriptItem::Wait) return (unsigned long)(t.count < int64_t(kAlways) ? t.count : int64_t(kAlways));
  return 0;
}

void KeyScript::skip(unsigned long n) {
  if (n == 0 || q_.empty()) return;
  ScriptItem& t = q_.front();
  if (for_polls(t) && t.type == ScriptItem::Wait) t.count -= int64_t(n);
}

int KeyScript::peek() {
  if (pending_scan_ >= 0) return pending_scan_;
  for (;;) {
    if (q_.empty() && fill() == End) {
      announced_ = true;
      return KEY_ESC;
    }
    ScriptItem& t = q_.front();
    if (!for_polls(t)) return -1;
    if (t.type == ScriptItem::Key) {
      announced_ = true;
      return t.ext ? 0 : t.code;
    }
    if (t.type == ScriptItem::Wait && t.count > 0) return -1;
    if (t.type == ScriptItem::Shot) do_shot(t);
    q_.pop_front();
  }
}

int KeyScript::take() {
  if (pending_scan_ >= 0) {
    int c = pending_scan_;
    pending_scan_ = -1;
    return c;
  }
  if (announced_) {
    announced_ = false;
    if (q_.empty() && eof_) return KEY_ESC;  // the end of the script stops a run
    if (!q_.empty() && for_polls(q_.front()) && q_.front().type == ScriptItem::Key) {
      ScriptItem t = q_.front();
      q_.pop_front();
      return deliver(t);
    }
  }
  return wait_read();
}

int KeyScript::wait_read() {
  announced_ = false;
  if (pending_scan_ >= 0) {
    int c = pending_scan_;
    pending_scan_ = -1;
    return c;
  }
  for (;;) {
    if (q_.empty() && fill() != Got) return -1;
    ScriptItem t = q_.front();
    q_.pop_front();
    switch (t.type) {
      case ScriptItem::Key:
        if (t.run) break;  // left over from a run that has ended
        typed_line_ = t.line;
        return deliver(t);
      case ScriptItem::Wait:
        break;
      case ScriptItem::Shot:
        do_shot(t);
        break;
    }
  }
}

bool KeyScript::exhausted() { return pending_scan_ < 0 && q_.empty() && fill() == End; }
