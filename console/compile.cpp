// The COMPILE command: pre-decodes a range of program memory.
#include "console/compile.h"

#include "board/console.h"
#include "core/numtext.h"
#include "core/step.h"

namespace {

int ask_address(const char* prompt) {
  // The 80 bytes cover the 71 characters or more that getstring needs.
  char line[80] = "";
  put_string(prompt);
  getstring(line);
  return integer(line);
}

}  // namespace

void Compile(int start, int end) {
  if (start == -1 || end == -1) {
    start = ask_address("\nStart Address:");
    end = ask_address("\nEnd Address:");
  }
  // Masking keeps the low 16 bits, so a negative bound wraps: -32768 becomes 0x8000.
  if (!CompileRange(unsigned(start) & 0xFFFF, unsigned(end) & 0xFFFF))
    put_string("Memory is not enough !");
}
