/*
 * Pins the conversions between text and numbers with tables of input and expected output, odd
 * input included. The parsers never report an error, so the tables show what value malformed or
 * overlong text yields. GetRange is tested last, first for the numbers it finds and then for the
 * characters it offers to a caller's letter test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/numtext.h"

namespace {

// A character that is not an uppercase hex digit counts as digit 0 and still shifts: "12H" gives
// 0x120 and "ff" gives 0. Only the low 16 bits stay, so "12345" becomes 0x2345.
TEST(NumText, Integer) {
  struct { const char* in; int out; } cases[] = {
      {"1F", 0x1F}, {"0FF", 0xFF}, {"12H", 0x120}, {"12345", 0x2345}, {"FFFF", 0xFFFF},
      {"10000", 0}, {"ff", 0}, {"1 2", 0x102}, {"-5", 5}, {"", 0}, {"\x80" "1", 0x01},
  };
  for (auto c : cases) EXPECT_EQ(integer(c.in), c.out) << c.in;
}

// Any character other than 1 acts as a 0 bit, so "1x1" reads as 101.
TEST(NumText, Btoi) {
  struct { const char* in; int out; } cases[] = {
      {"101", 5}, {"00010010", 0x12}, {"1x1", 5}, {"", 0},
      {"11111111111111111", 0xFFFF}, {"10000000000000000", 0},
  };
  for (auto c : cases) EXPECT_EQ(btoi(c.in), c.out) << c.in;
}

// The width is a minimum: itoh pads 0xAB to "00AB" but writes 0x1234 in full at width 2. ctoh cuts
// 0x1234 to "34", yet -1 gives four digits, so a buffer sized by width alone would be too small.
TEST(NumText, HexOut) {
  struct { int v, width; const char* out; } itoh_cases[] = {
      {0xAB, 4, "00AB"}, {0x1234, 2, "1234"}, {0, 4, "0000"}, {-1, 2, "FFFF"},
      {0x12, 3, "012"}, {0, 0, "0"}, {0x10000, 1, "0"},
  };
  char buf[32];
  for (auto c : itoh_cases) {
    itoh(c.v, buf, c.width);
    EXPECT_STREQ(buf, c.out) << c.v;
  }
  struct { int v, width; const char* out; } ctoh_cases[] = {
      {0x1234, 2, "34"}, {0xE7, 3, "0E7"}, {5, 2, "05"}, {-1, 2, "FFFF"},
  };
  for (auto c : ctoh_cases) {
    ctoh(c.v, buf, c.width);
    EXPECT_STREQ(buf, c.out) << c.v;
  }
}

// Writes exactly the requested number of low bits: 9 in 3 bits is "001", and 0 bits gives an empty
// string.
TEST(NumText, Itob) {
  struct { unsigned v; int bits; const char* out; } cases[] = {
      {5, 8, "00000101"}, {0x1FF, 8, "11111111"}, {9, 3, "001"},
      {0x100, 11, "00100000000"}, {0x1234, 0, ""}, {0xFFFF, 16, "1111111111111111"},
  };
  char buf[40];
  for (auto c : cases) {
    itob(c.v, buf, c.bits);
    EXPECT_STREQ(buf, c.out) << c.v;
  }
}

TEST(NumText, NumberToken) {
  char tok[8];
  EXPECT_EQ(number_token("0FFH", tok, sizeof tok), 3);
  EXPECT_STREQ(tok, "0FF");
  // A token must begin with a decimal digit, hence the leading 0 in "0FFH".
  EXPECT_EQ(number_token("FF", tok, sizeof tok), 0);
  EXPECT_STREQ(tok, "");
  // The result is the token's full length, 10, even though the buffer holds only three characters
  // and the terminator.
  EXPECT_EQ(number_token("123456789A", tok, 4), 10);
  EXPECT_STREQ(tok, "123");
}

TEST(NumText, GetRange) {
  struct { const char* line; int c, start, end; } cases[] = {
      {"D 100 17F", 3, 0x100, 0x17F},
      {"D 100", 2, 0x100, 0},
      {"D FF", 0, 0, 0},
      {"D 0FFH", 2, 0xFF, 0},
      {"D 100H 200H", 3, 0x100, 0x200},
      {"D 100, 200", 3, 0x100, 0},
      {"D", 0, 0, 0},
      {"", 0, 0, 0},
      {"U 100 200 300", 3, 0x100, 0x200},
      {"D100X200 5", 3, 0x0200, 0x5},  // a letter after a token does not close it: "100200"
      {"D 1X2 3", 3, 0x12, 0x3},       // ...so the next token joins the buffer
      {"D 12345", 2, 0x2345, 0},
  };
  for (auto c : cases) {
    Range r = GetRange(c.line);
    EXPECT_EQ(r.c, c.c) << c.line;
    // The field c says what was found: 0 for nothing, 2 for a start, 3 for an end as well. Zeros
    // in the other columns are fillers and are not compared.
    if (r.c >= 2) {
      EXPECT_EQ(r.start, c.start) << c.line;
    }
    if (r.c == 3) {
      EXPECT_EQ(r.end, c.end) << c.line;
    }
    EXPECT_FALSE(r.stopped);
  }
}

// The letter test sees every character outside number tokens and the one
// after each token, across the whole line.
TEST(NumText, GetRangeLetterTest) {
  struct Seen { std::string chars; char stop_at; };
  auto test = [](char ch, void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->chars += ch;
    return ch == s->stop_at;
  };
  Seen s{"", 0};
  Range r = GetRange("DI 100 17F P", test, &s);
  EXPECT_EQ(r.c, 3);
  EXPECT_EQ(s.chars, "DI 11P");  // a token's first digit is offered too
  Seen s2{"", 'R'};
  r = GetRange("DR 100", test, &s2);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(s2.chars, "DR");
  Seen s3{"", 'R'};
  // The stop comes after both numbers, so the range already read is kept beside the stopped flag.
  r = GetRange("D 100 200 R", test, &s3);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.c, 3);
  EXPECT_EQ(r.end, 0x200);
  Seen s4{"", 0};
  GetRange("DP100I", test, &s4);  // I right after a token is not examined
  EXPECT_EQ(s4.chars, "DP1");
}

}  // namespace
