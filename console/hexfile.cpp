// Intel HEX files into and out of ROM (L, W) and font text files into
// external RAM (LOAD TEXT).
#include "console/hexfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/hex_io.h"
#include "core/machine.h"
#include "core/numtext.h"
#include "debug/debuginfo.h"
#include "platform/dos.h"
#include "platform/system.h"

FileState files;

namespace {

// Reads up to `count` characters into `string` and ends it; returns how many
// were read (fewer only at the end of the file).
int load_count(char* string, int count, FILE* f) {
  int n = 0;
  for (; n < count; ++n) {
    int ch = std::fgetc(f);
    if (ch == EOF) break;
    string[n] = char(ch);
  }
  string[n] = '\0';
  return n;
}

// The file name of a command: the text after the last blank of the line, or
// the answer to `prompt` when the line holds no blank. `answer` keeps an
// asked name (at least 81 characters).
const char* TakeFilename(const char* command, const char* prompt, char* answer) {
  const char* blank = std::strrchr(command, ' ');
  if (blank) return blank + 1;
  cmdio.put(prompt);
  std::memset(answer, 0, 81);
  cmdio.get(answer);
  answer[80] = '\0';
  return answer;
}


// Reads one answer line and takes it as a hexadecimal number.
int AskNumber(const char* prompt) {
  char line[81] = {};
  cmdio.put(prompt);
  cmdio.get(line);
  line[80] = '\0';
  return integer(line);
}

void PutWithName(const char* format, const char* name) {
  std::string text;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text += name;
      ++p;
    } else {
      text += *p;
    }
  }
  cmdio.put(text.c_str());
}

// Opens a file for reading, or says why it cannot: a missing file (or a
// directory of that name) is not found; a device, a pipe or a file too
// large for any 8051 is refused.
FILE* OpenForReading(const char* name) {
  ReadRefusal why;
  FILE* f = dos_open_for_reading(name, &why);
  if (f) return f;
  if (why == ReadRefusal::kMissing)
    PutWithName("\nCan't find %s in this directory", name);
  else
    PutWithName(("\nCan't load %s: it " + read_refusal_text(why)).c_str(), name);
  return nullptr;
}

void PutCount(const char* format, long n) {
  char text[96];
  std::snprintf(text, sizeof text, format, n);
  cmdio.put(text);
}

// Reads a field of `width` hex characters; false when the file ends first.
bool Field(FILE* f, int width, int& value) {
  char text[8];
  int n = load_count(text, width, f);
  value = integer(text);
  return n == width;
}

// One word of a font file, read as atoi would read it, low byte only.
// Returns false at the end of the file, when no word is left.
bool Word(FILE* f, bool& colon, int& value) {
  int ch;
  do ch = std::fgetc(f);
  while (ch == ' ' || (ch >= '\t' && ch <= '\r'));
  if (ch == EOF) return false;
  int len = 0, first = ch;
  int sign = 1;
  unsigned acc = 0;
  enum { kSign, kDigits, kDone } state = kSign;
  for (; ch != EOF && ch != ' ' && !(ch >= '\t' && ch <= '\r'); ch = std::fgetc(f), ++len) {
    if (state == kSign && (ch == '+' || ch == '-')) {
      if (ch == '-') sign = -1;
      state = kDigits;
    } else if (state != kDone && ch >= '0' && ch <= '9') {
      acc = (acc * 10 + unsigned(ch - '0')) & 0xFF;
      state = kDigits;
    } else {
      state = kDone;
    }
  }
  colon = (len == 1 && first == ':');
  value = int((sign < 0 ? 0x100 - acc : acc) & 0xFF);
  return true;
}

}  // namespace

void load(char* string, int count, FILE* f) { load_count(string, count, f); }

void LoadHex(char* command) {
  char answer[81];
  LoadHexFile(TakeFilename(command, "\nInput the Intel Hex filename:", answer));
}

void LoadHexFile(const char* name) {
  std::strncpy(files.Filename, name, sizeof files.Filename - 1);
  files.Filename[sizeof files.Filename - 1] = '\0';

  FILE* f = OpenForReading(name);
  if (!f) return;
  files.Fileflag = 1;

  long wrong = 0;    // records whose checksum does not match (or is missing)
  long outside = 0;  // data bytes addressed past the end of ROM
  int ch;
  while ((ch = std::fgetc(f)) != EOF) {
    if (ch != ':') continue;
    int length, address, type, value;
    bool whole = false;
    unsigned sum = 0;
    if (Field(f, 2, length) && Field(f, 4, address) && Field(f, 2, type)) {
      sum = unsigned(length + (address >> 8) + (address & 0xFF) + type);
      unsigned at = unsigned(address);
      int k = 0;
      // Only data records carry bytes for ROM; the address and start
      // records of the wider formats are read past.
      const bool data = type == 0;
      for (; k < length && Field(f, 2, value); ++k, ++at) {
        sum += unsigned(value);
        if (!data) continue;
        if (at < RomSize()) MemWrite(AREA_ROM, at, uint8_t(value));
        else ++outside;
      }
      if (k == length && Field(f, 2, value)) {
        sum += unsigned(value);
        whole = true;
      }
    }
    if (!whole || (sum & 0xFF) != 0) ++wrong;
  }
  std::fclose(f);

  cmdio.put("\nLoad Complete");
  if (wrong) PutCount("\n%ld record(s) with a wrong checksum", wrong);
  if (outside) PutCount("\n%ld byte(s) outside ROM not loaded", outside);
  m.CompileFlag = 0;
  const std::string symbols = LoadSymbolsBeside(name);
  if (!symbols.empty()) cmdio.put(("\n" + symbols).c_str());
}

void WriteHex(char* command) {
  char answer[81];
  const char* name = TakeFilename(command, "\nInput the Intel Hex filename:", answer);
  std::string path = name;
  int begin = AskNumber("\nBegin Address:");
  int end = AskNumber("\nEnd Address:");

  std::string file;
  // The board chip's addresses are the signed 16-bit numbers they always
  // were; where program memory reaches past 7FFF they run on to FFFF.
  const bool wide = RomSize() > 0x8000;
  int i = wide ? (begin & 0xFFFF) : int16_t(begin);
  const int last = wide ? (end & 0xFFFF) : int16_t(end);
  while (i < last) {
    int n = last - i > 16 ? 16 : last - i;
    char text[8];
    std::string record = ":";
    itoh(n, text, 2);
    record += text;
    itoh(i, text, 4);
    record += text;
    record += "00";
    unsigned sum = unsigned(n) + ((unsigned(i) >> 8) & 0xFF) + (unsigned(i) & 0xFF);
    for (int k = 0; k < n; ++k) {
      uint8_t b = MemRead(AREA_ROM, unsigned(i + k) & 0xFFFF);
      sum += b;
      itoh(b, text, 2);
      record += text;
    }
    itoh(int((0x100 - sum % 0x100) % 0x100), text, 2);
    record += text;
    record += "\r\n";
    file += record;
    i += n;
  }
  file += ":00000001FF";

  if (dos_store_whole(path, file)) cmdio.put("Save Complete");
  else PutWithName("\nCan't write to %s in this directory", path.c_str());
}

void LoadText(char* command, int add) {
  char answer[81];
  const char* name = TakeFilename(command, "\nInput the TEXT font filename:", answer);
  std::string path = name;
  if (add == -1) add = AskNumber("\nFill Address:");

  FILE* f = OpenForReading(path.c_str());
  if (!f) return;

  bool colon;
  int value;
  unsigned at = unsigned(add);
  bool more = true;
  while (more && Word(f, colon, value)) {
    if (!colon) continue;
    for (int pair = 0; pair < 16 && more; ++pair, at += 2) {
      if (!(more = Word(f, colon, value))) break;
      MemWrite(AREA_XRAM, at + 1, uint8_t(value));
      if (!(more = Word(f, colon, value))) break;
      MemWrite(AREA_XRAM, at, uint8_t(value));
    }
  }
  std::fclose(f);
  cmdio.put("\nLoad Complete");
}
