#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Room for any path the file system accepts, so that a name is kept whole.
constexpr int FILENAME_SIZE = 4096;

struct FileState {
  char Filename[FILENAME_SIZE];
  int Fileflag;
};
extern FileState files;

void LoadHex(char* command);
// L with the file name given: loads `name` into ROM and says how it went.
// True when the file was loaded whole: false when it could not be read,
// held no record, or held records that were cut short or had a character
// that is not a hex digit (those are not stored; the rest is). A record
// whose only fault is its checksum is loaded, and the load counts as whole.
bool LoadHexFile(const char* name);

// The records of an Intel HEX text. A record begins at a ':' anywhere on a
// line and ends with its checksum: what follows that on the line is read
// past, as any text outside records is. A record cut short by the end of its
// line (blanks after it are no digits) or holding a character that is not a
// hex digit (digits may be upper or lower case) is bad: it and the rest of
// its line are skipped.
// Lines are counted from 1 at each LF, CR LF or lone CR. Each whole record
// goes to `take` as it is read (its data valid for that call only).
struct HexScanRecord {
  unsigned address = 0;
  int type = 0;
  std::vector<uint8_t> data;
  bool sum_ok = true;
  long line = 0;
};
struct HexScanBad {
  long line;
  std::string why;  // "cut short", "'Z' is not a hex digit", ...
};
struct HexScan {
  static constexpr size_t kKept = 3;  // bad records kept, the first ones
  long records = 0;                   // whole records, each given to `take`
  std::vector<HexScanBad> bad;
  long bad_count = 0;                 // all of them
};
HexScan ScanHex(const std::string& text, const std::function<void(const HexScanRecord&)>& take);
void WriteHex(char* command);
void LoadText(char* command, int add);
void load(char* string, int count, FILE* f);
