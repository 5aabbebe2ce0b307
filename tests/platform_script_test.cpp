// Headless keystroke scripts: the line parser and the key semantics of
// polls, peeks and waiting reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/headless/script.h"
#include "platform/keyboard.h"

namespace {

// Keys of the parsed line written compactly: "a" for a plain key, "<0,72>"
// for an extended one, "W5" for a wait, "S:name" for a shot; a '*' prefix
// marks an item of a {RUN} line.
std::string Show(const std::string& line, std::string* warn = nullptr) {
  std::vector<ScriptItem> items;
  parse_script_line(line, items, warn);
  std::string out;
  for (const ScriptItem& t : items) {
    if (!out.empty()) out += ' ';
    if (t.run) out += '*';
    switch (t.type) {
      case ScriptItem::Key:
        if (t.ext)
          out += "<0," + std::to_string(t.code) + ">";
        else
          out += std::to_string(t.code);
        break;
      case ScriptItem::Wait:
        out.append("W").append(std::to_string(t.count));
        break;
      case ScriptItem::Shot:
        out += "S:" + t.file;
        break;
    }
  }
  return out;
}

TEST(ScriptParse, LinesAndBraces) {
  struct Case {
    const char* line;
    const char* items;
  } cases[] = {
      {"", "13"},
      {"ab", "97 98 13"},
      {"ab\\", "97 98"},
      {"ab\r", "97 98 13"},
      {"{RUN}", ""},
      {"{RUN}5{ESC}", "*53 *27"},
      {"{run}{f1}", "*<0,59>"},
      {"{F10}{UP}{DOWN}{LEFT}{RIGHT}", "<0,68> <0,72> <0,80> <0,75> <0,77> 13"},
      {"{ENTER}{BS}{ESC}", "13 8 27 13"},
      {"{WAIT 200000}x", "W200000 120 13"},
      {"{RUN}{WAIT 3}{ESC}", "*W3 *27"},
      {"{SHOT out dir/a.png}", "S:out dir/a.png 13"},
      {"{{x}", "123 120 125 13"},
      {"x{RUN}", "120 123 82 85 78 125 13"},  // {RUN} counts only at the start
      {"a\\b", "97 92 98 13"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.line), c.items) << "line: " << c.line;
}

TEST(ScriptParse, NulBytesAreNotKeys) {
  EXPECT_EQ(Show(std::string("a\0b", 3)), "97 98 13");
}

TEST(ScriptParse, UnknownNamesAreTypedAndReported) {
  struct Case {
    const char* line;
    const char* items;
  } cases[] = {
      {"{F11}", "123 70 49 49 125 13"},
      {"{WAIT}", "123 87 65 73 84 125 13"},
      {"{WAIT x}", "123 87 65 73 84 32 120 125 13"},
      {"{SHOT }", "123 83 72 79 84 32 125 13"},
      {"{ESC", "123 69 83 67 13"},
  };
  for (const Case& c : cases) {
    std::string warn;
    EXPECT_EQ(Show(c.line, &warn), c.items) << "line: " << c.line;
    EXPECT_NE(warn.find("unknown key name"), std::string::npos) << c.line;
  }
}

// Each unknown name is still typed as it stands, but a line warns once,
// quoting only the start of the first name: many unclosed braces cost no
// more than the line's own length.
TEST(ScriptParse, ALineWarnsOnceAndBriefly) {
  struct Case {
    std::string line;
    size_t keys;        // items typed, Enter included
    const char* warn;   // the whole warning
  } cases[] = {
      {"{F11}x{F12}", 12, "unknown key name {F11} and 1 more (typed as they stand)\n"},
      {"{" + std::string(100, 'Q') + "}", 103,
       "unknown key name {QQQQQQQQQQQQQQQQQQQQQQQ... (typed as it stands)\n"},
      {[] {
         std::string l;
         for (int i = 0; i < 40000; ++i) l += "{A";
         return l;
       }(),
       80001, "unknown key name {A{A{A{A{A{A{A{A{A{A{A{A... and 39999 more (typed as they stand)\n"},
      {[] {
         std::string l;
         for (int i = 0; i < 40000; ++i) l += "{WAIT 1";
         return l + "}";
       }(),
       39999 * 7 + 1 + 1, "unknown key name {WAIT 1{WAIT 1{WAIT 1{WA... and 39998 more (typed as they stand)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    std::vector<ScriptItem> items;
    std::string warn;
    parse_script_line(c.line, items, &warn);
    EXPECT_EQ(items.size(), c.keys);
    EXPECT_EQ(warn, c.warn);
  }
}

TEST(ScriptKeys, PollSeesOnlyRunKeysAndWaitingReadsOnlyTypedOnes) {
  KeyScript s;
  s.set_text("ab\n{RUN}x{F1}\nc\n");
  EXPECT_FALSE(s.poll());  // an ordinary line is next
  EXPECT_EQ(s.peek(), -1);
  EXPECT_EQ(s.take(), 'a');
  EXPECT_EQ(s.take(), 'b');
  EXPECT_EQ(s.take(), KEY_ENTER);
  EXPECT_TRUE(s.poll());
  EXPECT_EQ(s.peek(), 'x');
  EXPECT_EQ(s.take(), 'x');
  EXPECT_TRUE(s.poll());
  EXPECT_EQ(s.peek(), 0);
  EXPECT_EQ(s.take(), 0);
  EXPECT_TRUE(s.poll());  // the scan code is still due
  EXPECT_EQ(s.peek(), SCAN_F1);
  EXPECT_EQ(s.take(), SCAN_F1);
  EXPECT_FALSE(s.poll());
  EXPECT_EQ(s.take(), 'c');
}

// The line editor ends a line at Esc as at Enter: what the line holds after
// it is typed ahead into the run that the line starts, so that the run still
// meets the {RUN} lines and the end of the script behind it (the command
// loop fuzzer's "G 14", Esc, "0" ran AJMP 0 for ever: the run's polls waited
// for a prompt to take the "0"). Only the rest of that line: a later line
// keeps its kind, and keys that no run takes go to the next prompt.
TEST(ScriptKeys, RestOfALineThePromptLeftIsTypedAhead) {
  {
    KeyScript s;
    s.set_text("G 14\0330\n");
    for (int c : std::initializer_list<int>{'G', ' ', '1', '4', KEY_ESC}) EXPECT_EQ(s.wait_read(), c);
    EXPECT_EQ(s.quiet(), 0u);
    EXPECT_TRUE(s.poll());
    EXPECT_EQ(s.take(), '0');
    EXPECT_TRUE(s.poll());
    EXPECT_EQ(s.take(), KEY_ENTER);
    EXPECT_TRUE(s.poll());  // the end of the script
    EXPECT_EQ(s.take(), KEY_ESC);
  }
  {
    KeyScript s;
    s.set_text("ab{ENTER}c{WAIT 2}{F1}\n{RUN}{ESC}\nd\n");
    for (int c : std::initializer_list<int>{'a', 'b', KEY_ENTER}) EXPECT_EQ(s.take(), c);
    EXPECT_TRUE(s.poll());
    EXPECT_EQ(s.take(), 'c');
    EXPECT_EQ(s.quiet(), 2u);  // the line's own wait counts polls now
    EXPECT_FALSE(s.poll());
    EXPECT_FALSE(s.poll());
    EXPECT_TRUE(s.poll());
    EXPECT_EQ(s.take(), 0);
    EXPECT_EQ(s.take(), SCAN_F1);
    EXPECT_TRUE(s.poll());
    EXPECT_EQ(s.take(), KEY_ENTER);
    EXPECT_TRUE(s.poll());  // the {RUN} line
    EXPECT_EQ(s.take(), KEY_ESC);
    EXPECT_FALSE(s.poll());  // a later ordinary line is for a prompt
    EXPECT_EQ(s.take(), 'd');
  }
  {
    KeyScript s;  // a run that ends by itself leaves the rest to the prompt
    s.set_text("x{ESC}yz\nq\n");
    EXPECT_EQ(s.wait_read(), 'x');
    EXPECT_EQ(s.wait_read(), KEY_ESC);
    for (int c : std::initializer_list<int>{'y', 'z', KEY_ENTER, 'q', KEY_ENTER}) EXPECT_EQ(s.wait_read(), c);
    EXPECT_EQ(s.wait_read(), -1);
  }
  {
    char text[] = "G\033{RUN}x\n{RUN}{ESC}\n";  // the same read from a stream
    FILE* f = fmemopen(text, sizeof text - 1, "r");
    ASSERT_NE(f, nullptr);
    KeyScript s;
    s.set_stream(f);
    EXPECT_EQ(s.wait_read(), 'G');
    EXPECT_EQ(s.wait_read(), KEY_ESC);
    for (int c : std::initializer_list<int>{'{', 'R', 'U', 'N', '}', 'x', KEY_ENTER, KEY_ESC}) {
      EXPECT_TRUE(s.poll());
      EXPECT_EQ(s.take(), c);
    }
    EXPECT_TRUE(s.exhausted());
    std::fclose(f);
  }
}

TEST(ScriptKeys, WaitCountsPollsButNotPeeks) {
  KeyScript s;
  s.set_text("{RUN}{WAIT 3}{ESC}\n");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.peek(), -1);
  EXPECT_FALSE(s.poll());
  EXPECT_FALSE(s.poll());
  EXPECT_FALSE(s.poll());
  EXPECT_TRUE(s.poll());
  EXPECT_EQ(s.take(), KEY_ESC);
}

TEST(ScriptKeys, WaitingReadSkipsLeftoverRunKeys) {
  KeyScript s;
  s.set_text("{RUN}{WAIT 9}12{ESC}\nq\n");
  EXPECT_EQ(s.take(), 'q');  // the run ended by itself before using its keys
  EXPECT_EQ(s.take(), KEY_ENTER);
}

TEST(ScriptKeys, PeekedRunKeyLeftOverIsSkippedByAWaitingRead) {
  KeyScript s;
  s.set_text("{RUN}z\nq\n");
  EXPECT_EQ(s.peek(), 'z');
  EXPECT_EQ(s.wait_read(), 'q');
}

TEST(ScriptKeys, ExhaustedScriptStopsARunAndEndsWaitingReads) {
  KeyScript s;
  s.set_text("a\\\n");
  EXPECT_EQ(s.take(), 'a');
  EXPECT_TRUE(s.exhausted());
  EXPECT_EQ(s.peek(), KEY_ESC);
  EXPECT_TRUE(s.poll());
  EXPECT_EQ(s.take(), KEY_ESC);
  EXPECT_TRUE(s.poll());  // every later poll too
  EXPECT_EQ(s.take(), KEY_ESC);
  EXPECT_EQ(s.take(), -1);  // no poll before: a waiting read
  EXPECT_EQ(s.wait_read(), -1);
}

TEST(ScriptKeys, ExtendedKeyFromATypedLine) {
  KeyScript s;
  s.set_text("{UP}{DOWN}\\\n");
  EXPECT_EQ(s.take(), 0);
  EXPECT_EQ(s.take(), SCAN_UP);
  EXPECT_EQ(s.wait_read(), 0);
  EXPECT_EQ(s.wait_read(), SCAN_DOWN);
  EXPECT_EQ(s.wait_read(), -1);
}

std::vector<std::string> g_shots;
void RecordShot(const std::string& f) { g_shots.push_back(f); }

TEST(ScriptKeys, ShotsRunWhenTheScriptReachesThem) {
  g_shots.clear();
  KeyScript s;
  s.on_shot = RecordShot;
  s.set_text("a{SHOT one.png}b\n{RUN}{SHOT two.png}{ESC}\n{RUN}{SHOT three.png}x\nc\n");
  EXPECT_EQ(s.take(), 'a');
  EXPECT_TRUE(g_shots.empty());
  EXPECT_EQ(s.take(), 'b');
  ASSERT_EQ(g_shots.size(), 1u);
  EXPECT_EQ(g_shots[0], "one.png");
  EXPECT_EQ(s.take(), KEY_ENTER);
  EXPECT_TRUE(s.poll());
  ASSERT_EQ(g_shots.size(), 2u);
  EXPECT_EQ(g_shots[1], "two.png");
  EXPECT_EQ(s.take(), KEY_ESC);
  EXPECT_EQ(s.take(), 'c');  // the leftover run line's shot is still taken
  ASSERT_EQ(g_shots.size(), 3u);
  EXPECT_EQ(g_shots[2], "three.png");
}

// A run may leave out the polls quiet() vouches for (counting them with
// skip): every key still comes at the same poll, every shot before the same
// poll, as when each poll is made.
std::vector<std::string>* g_log = nullptr;
void LogShot(const std::string& file) { g_log->push_back("shot " + file); }

std::vector<std::string> Polls(const char* script, bool leave_out_quiet) {
  std::vector<std::string> log;
  g_log = &log;
  KeyScript s;
  s.on_shot = LogShot;
  s.set_text(script);
  constexpr unsigned long kPolls = 40;
  for (unsigned long i = 0; i < kPolls;) {
    if (unsigned long q = leave_out_quiet ? s.quiet() : 0) {
      q = std::min(q, kPolls - i);
      s.skip(q);
      i += q;
      continue;
    }
    if (s.poll()) {
      int c = s.take();
      log.push_back(std::to_string(i) + ": " + std::to_string(c == 0 ? 1000 + s.take() : c));
    }
    ++i;
  }
  log.push_back("then " + std::to_string(s.take()));
  g_log = nullptr;
  return log;
}

TEST(ScriptKeys, PollsLeftOutByQuietChangeNothing) {
  for (const char* script : {
           "{RUN}{WAIT 5}x{WAIT 0}{SHOT a.png}{WAIT 7}{F2}{ESC}\nq\n",
           "{RUN}{WAIT 3}\n{RUN}{WAIT 2}y{WAIT 1}\nq\n",
           "{RUN}{WAIT 12}{SHOT b.png}\nq\n",
           "q\n",  // a prompt line next: no poll takes a key
           "",     // exhausted: Esc at once
       }) {
    SCOPED_TRACE(script);
    EXPECT_EQ(Polls(script, true), Polls(script, false));
  }
  KeyScript s;
  s.set_text("{RUN}{WAIT 4}x\nq\n");
  EXPECT_EQ(s.quiet(), 4u);
  s.skip(3);
  EXPECT_EQ(s.quiet(), 1u);
  EXPECT_FALSE(s.poll());
  EXPECT_EQ(s.quiet(), 0u);
  EXPECT_TRUE(s.poll());
}

TEST(ScriptKeys, StreamIsReadLineByLine) {
  char text[] = "ab\n{RUN}{ESC}\n\n";
  FILE* f = fmemopen(text, sizeof text - 1, "r");
  ASSERT_NE(f, nullptr);
  KeyScript s;
  s.set_stream(f);
  EXPECT_EQ(s.take(), 'a');
  EXPECT_EQ(s.take(), 'b');
  EXPECT_EQ(s.take(), KEY_ENTER);
  EXPECT_TRUE(s.poll());
  EXPECT_EQ(s.take(), KEY_ESC);
  EXPECT_EQ(s.take(), KEY_ENTER);
  EXPECT_EQ(s.take(), -1);
  std::fclose(f);
}

}  // namespace
