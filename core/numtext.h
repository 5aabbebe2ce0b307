// Number text: typed numbers are hexadecimal without prefix or suffix,
// printed numbers upper-case hexadecimal or binary digit strings. Shared by
// the decoder and every console command.
#pragma once

int integer(const char* string);                 // hex, non-digits read as 0, mod 2^16
int btoi(const char* str);                       // binary, mod 2^16
void itoh(int value, char* str, int radix);      // radix = minimum width
void ctoh(int value, char* str, int radix);      // itoh of value % 256 (signed)
void itob(unsigned value, char* str, int bite);  // exactly `bite` binary digits

// Character classes of the number token rule (7-bit; bytes >= 0x80 are none).
bool is_digit(int c);
bool is_xdigit(int c);
bool is_separator(int c);  // white space or punctuation

// Copies the number token starting at s (a decimal digit, then hexadecimal
// digits) into tok (room for n chars incl. NUL, longer runs keep their head);
// returns the number of characters the run spans.
int number_token(const char* s, char* tok, int n);

// Letter test for GetRange: called with the character the scan examines;
// return true to end the whole command at once.
using LetterTest = bool (*)(char c, void* ctx);

struct Range {
  int c;          // 0 no number, 2 start only, 3 start and end
  int start;
  int end;
  bool stopped;   // the letter test ended the command
};

Range GetRange(const char* line, LetterTest test = nullptr, void* ctx = nullptr);
