// Key sequences of terminals decoded into PC key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/terminal.h"
#include "platform/keyboard.h"

namespace {

constexpr int F(int n) { return SCAN_F1 + n - 1; }

TEST(TerminalKeys, SequencesAsPcKeys) {
  const struct {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"a1 ~", {'a', '1', ' ', '~'}},
      {"\r\n\t", {KEY_ENTER, KEY_ENTER, 9}},
      {"x\x7f\b", {'x', KEY_BS, KEY_BS}},
      {"\xe9", {0xE9}},
      {"\x1b", {KEY_ESC}},
      {"\x1b\x1b", {KEY_ESC, KEY_ESC}},
      {"\x1bx", {KEY_ESC, 'x'}},  // Alt+x
      // The arrows: CSI (xterm), SS3 (application mode), with a modifier.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, SCAN_UP, 0, SCAN_DOWN, 0, SCAN_RIGHT, 0, SCAN_LEFT}},
      {"\x1bOA\x1bOD", {0, SCAN_UP, 0, SCAN_LEFT}},
      {"\x1b[1;5C", {0, SCAN_RIGHT}},
      // F1..F4: SS3 (xterm), CSI with a modifier, the VT220 numbers, the
      // Linux console.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0, F(1), 0, F(2), 0, F(3), 0, F(4)}},
      {"\x1b[1;2P", {0, F(1)}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0, F(1), 0, F(2), 0, F(3), 0, F(4)}},
      {"\x1b[[A\x1b[[E", {0, F(1), 0, F(5)}},
      // F5..F10 skip 16.
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0, F(5), 0, F(6), 0, F(7), 0, F(8), 0, F(9), 0, F(10)}},
      {"\x1b[17;5~", {0, F(6)}},
      // Keys this keyboard does not have are dropped whole.
      {"\x1b[2~q\x1b[24~\x1b[H\x1bOx\x1b[200~", {'q'}},
      {"\x04", {-1}},
      {std::string("a\0b", 3), {'a', 'b'}},  // a NUL would read as half an extended key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::vector<int> keys;
    EXPECT_EQ(decode_terminal_keys(c.bytes, true, keys), c.bytes.size());
    EXPECT_EQ(keys, c.keys);
  }
}

// A sequence cut short by the end of what has been read waits for the rest
// (the keys before it are taken); once no more is coming it is decided.
TEST(TerminalKeys, CutSequenceWaitsForTheRest) {
  const struct {
    const char* bytes;
    size_t taken;
    std::vector<int> before, complete;
  } cases[] = {
      {"ab\x1b", 2, {'a', 'b'}, {'a', 'b', KEY_ESC}},
      {"\x1b[", 0, {}, {}},
      {"\x1b[1", 0, {}, {}},
      {"z\x1b[15", 1, {'z'}, {'z'}},
      {"\x1bO", 0, {}, {}},
      {"\x1b[[", 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    std::string bytes = c.bytes;
    std::vector<int> keys;
    EXPECT_EQ(decode_terminal_keys(bytes, false, keys), c.taken);
    EXPECT_EQ(keys, c.before);
    keys.clear();
    EXPECT_EQ(decode_terminal_keys(bytes, true, keys), bytes.size());
    EXPECT_EQ(keys, c.complete);
  }
  // The rest arrives: the whole key.
  std::vector<int> keys;
  EXPECT_EQ(decode_terminal_keys("\x1b[15~", false, keys), 5u);
  EXPECT_EQ(keys, (std::vector<int>{0, F(5)}));
}

}  // namespace
