// Intel HEX files into and out of ROM (L, W) and font text files into
// external RAM (LOAD TEXT).
#include "console/hexfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

// Opens a file for reading, or says why it cannot: a missing file is not
// found; a directory, a file that may not be read, a device, a pipe or a
// file too large for any 8051 is refused, and the message says which.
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

void PutCountTo(std::string& to, const char* format, long n) {
  char text[96];
  std::snprintf(text, sizeof text, format, n);
  to += text;
}

void PutCount(const char* format, long n) {
  char text[96];
  std::snprintf(text, sizeof text, format, n);
  cmdio.put(text);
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

// ---- Intel HEX records ------------------------------------------------

bool HexDigit(char c) { return is_xdigit((unsigned char)c); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool LineEnd(const std::string& text, size_t k) {
  return k >= text.size() || text[k] == '\n' || text[k] == '\r';
}

// Why the record that reaches the character at `k` (not a hex digit) is no
// record: cut short where only blanks are left on its line, else that
// character.
std::string BadCharacter(const std::string& text, size_t k) {
  size_t p = k;
  while (!LineEnd(text, p) && (text[p] == ' ' || text[p] == '\t')) ++p;
  if (LineEnd(text, p)) return "cut short";
  const unsigned char c = (unsigned char)text[k];
  char why[48];
  if (c >= 0x20 && c < 0x7F)
    std::snprintf(why, sizeof why, "'%c' is not a hex digit", c);
  else
    std::snprintf(why, sizeof why, "byte %02X is not a hex digit", c);
  return why;
}

}  // namespace

HexScan ScanHex(const std::string& text, const std::function<void(const HexScanRecord&)>& take) {
  HexScan scan;
  HexScanRecord r;
  long line = 1;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= n || text[i + 1] != '\n'))) ++line;
    if (c != ':') {
      ++i;
      continue;
    }
    // A record: the length, two address bytes, the type, the data and the
    // checksum, each as two hex digits. What follows its checksum on the
    // line is read past, as text between records is.
    std::vector<uint8_t> bytes;
    size_t need = 5, k = i + 1;
    std::string why;
    auto digit_at = [&](size_t p) { return p < n && HexDigit(text[p]); };
    while (bytes.size() < need) {
      if (!digit_at(k) || !digit_at(k + 1)) {
        why = BadCharacter(text, digit_at(k) ? k + 1 : k);
        break;
      }
      bytes.push_back(uint8_t(HexValue(text[k]) * 16 + HexValue(text[k + 1])));
      k += 2;
      if (bytes.size() == 1) need = 5 + size_t(bytes[0]);
    }
    if (!why.empty()) {
      if (scan.bad.size() < HexScan::kKept) scan.bad.push_back({line, why});
      ++scan.bad_count;
      while (!LineEnd(text, i)) ++i;  // the rest of its line goes with it
      continue;
    }
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    r.sum_ok = (sum & 0xFF) == 0;
    r.address = unsigned(bytes[1]) << 8 | bytes[2];
    r.type = bytes[3];
    r.data.assign(bytes.begin() + 4, bytes.end() - 1);
    r.line = line;
    ++scan.records;
    take(r);
    i = k;
  }
  return scan;
}

void load(char* string, int count, FILE* f) { load_count(string, count, f); }

void LoadHex(char* command) {
  char answer[81];
  LoadHexFile(TakeFilename(command, "\nInput the Intel Hex filename:", answer));
}

bool LoadHexFile(const char* name) {
  std::strncpy(files.Filename, name, sizeof files.Filename - 1);
  files.Filename[sizeof files.Filename - 1] = '\0';

  FILE* f = OpenForReading(name);
  if (!f) return false;
  files.Fileflag = 1;
  std::string text;
  {
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  }
  std::fclose(f);

  long wrong = 0;    // whole records whose checksum does not match
  long outside = 0;  // data bytes addressed past the end of ROM
  const HexScan scan = ScanHex(text, [&](const HexScanRecord& r) {
    if (!r.sum_ok) ++wrong;
    // Only data records carry bytes for ROM; the address and start records
    // of the wider formats are read past.
    if (r.type != 0) return;
    unsigned at = r.address;
    for (uint8_t b : r.data) {
      if (at < RomSize()) MemWrite(AREA_ROM, at, b);
      else ++outside;
      ++at;
    }
  });
  m.CompileFlag = 0;

  // The records not loaded: the first few by their line, then a count.
  std::string bad;
  for (size_t k = 0; k < scan.bad.size(); ++k) {
    char line[120];
    std::snprintf(line, sizeof line, "\nLine %ld: %s, record not loaded", scan.bad[k].line,
                  scan.bad[k].why.c_str());
    bad += line;
  }
  if (scan.bad_count > long(scan.bad.size()))
    PutCountTo(bad, "\n%ld more bad record(s) not loaded", scan.bad_count - long(scan.bad.size()));

  if (scan.records == 0) {
    cmdio.put(bad.c_str());
    PutWithName(scan.bad_count == 0 ? "\nNo Intel HEX record in %s" : "\nNothing loaded from %s", name);
    return false;
  }
  cmdio.put("\nLoad Complete");
  cmdio.put(bad.c_str());
  if (wrong) PutCount("\n%ld record(s) with a wrong checksum", wrong);
  if (outside) PutCount("\n%ld byte(s) outside ROM not loaded", outside);
  const std::string symbols = LoadSymbolsBeside(name);
  if (!symbols.empty()) cmdio.put(("\n" + symbols).c_str());
  return scan.bad_count == 0;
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
