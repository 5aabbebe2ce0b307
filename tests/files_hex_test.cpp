// Intel HEX write and load, and the font text loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/hexfile.h"
#include "core/machine.h"
#include "files_hex_io.h"

namespace fs = std::filesystem;

namespace {

// The hex commands work on the globals m and files and on names in the current directory, so each
// test gets a cleared machine and a directory of its own.
class HexFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    files.Filename[0] = '\0';
    files.Fileflag = 0;
    old_ = fs::current_path();
    // The process id and the test name keep parallel runs apart; remove_all clears what an earlier
    // run with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("sim51-hex-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Steps out first, so the process does not stay in a directory that is gone.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  static std::string Read(const std::string& name) {
    // Binary mode keeps CR LF as stored. A missing file reads as an empty string.
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void Write(const std::string& name, const std::string& data) {
    std::ofstream f(name, std::ios::binary);
    f << data;
  }
  // W with the given name and range; returns what it printed.
  static std::string W(const std::string& command, const std::string& begin, const std::string& end) {
    // The fake console takes over cmdio until it goes out of scope, so it must exist before
    // WriteHex runs. The command has to hold the file name: if WriteHex asked for it, it would
    // take begin as the answer.
    FakeConsole io({begin, end});
    std::string cmd = command;
    WriteHex(cmd.data());
    EXPECT_EQ(io.left(), 0u);
    return io.out();
  }
  static std::string L(const std::string& command, std::vector<std::string> answers = {}) {
    // A question without an answer gets an empty line and still shows in the returned text, so the
    // tests notice a prompt they did not expect.
    FakeConsole io(answers);
    std::string cmd = command;
    LoadHex(cmd.data());
    return io.out();
  }
  static std::string RomHexAt(unsigned at, int n) {
    std::string out;
    char b[4];
    for (int i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", MemRead(AREA_ROM, at + unsigned(i)));
      out += b;
    }
    return out;
  }
  // `to` itself is not filled. The bytes step by 7 and repeat after 256 addresses: 0 gives 03, 1
  // gives 0A, 0x25 gives 06. Data shifted by fewer than 256 addresses therefore does not match.
  static void FillRom(unsigned from, unsigned to) {
    for (unsigned a = from; a < to; ++a) MemWrite(AREA_ROM, a, uint8_t(a * 7 + 3));
  }

  fs::path old_, dir_;
};

struct Record {
  int length, address, type;
  std::vector<int> data;
  bool checksum_ok;
};

int HexPair(const std::string& s, size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16); }

// Splits a written file into its records, checking the line ends: CR LF
// after every data record, nothing after the end record.
std::vector<Record> Records(const std::string& file) {
  std::vector<Record> out;
  size_t p = 0;
  while (p < file.size()) {
    EXPECT_EQ(file[p], ':') << "at " << p;
    // Not found for the last record, which then runs to the end of the file and ends the loop
    // below.
    size_t e = file.find("\r\n", p);
    std::string line = file.substr(p, e == std::string::npos ? std::string::npos : e - p);
    for (char c : line.substr(1)) EXPECT_TRUE(std::isxdigit((unsigned char)c) && !std::islower((unsigned char)c)) << line;
    // Columns: 1 length, 3 and 5 address with the high byte first, 7 type, 9 onward the data, and
    // the checksum last.
    Record r{HexPair(line, 1), HexPair(line, 3) * 256 + HexPair(line, 5), HexPair(line, 7), {}, false};
    // 11 is the colon plus two digits each for length, type and checksum and four for the address.
    EXPECT_EQ(line.size(), size_t(11 + 2 * r.length)) << line;
    int sum = 0;
    // The sum takes in the checksum, so a correct record gives a multiple of 256: 00 00 00 01 FF
    // sums to 100 hex.
    for (size_t i = 1; i + 1 < line.size(); i += 2) sum += HexPair(line, i);
    r.checksum_ok = sum % 256 == 0;
    for (int k = 0; k < r.length; ++k) r.data.push_back(HexPair(line, 9 + 2 * size_t(k)));
    out.push_back(r);
    if (e == std::string::npos) break;
    EXPECT_NE(r.type, 1) << "line end after the end record";
    p = e + 2;
  }
  return out;
}

// ------------------------------------------------------------------- write

TEST_F(HexFiles, WriteRangesAsRecordsOfSixteen) {
  // Addresses are typed in hex and the end is exclusive: 5 to 8 gives the three bytes 5, 6 and 7.
  // 8000 counts as -32768, which lies below 0, so that range is empty like 8 to 5.
  struct Case {
    const char* begin;
    const char* end;
    std::vector<std::pair<int, int>> records;  // length, address
  } cases[] = {
      {"0", "20", {{16, 0x00}, {16, 0x10}}},
      {"0", "10", {{16, 0x00}}},
      {"5", "8", {{3, 0x05}}},
      {"0", "21", {{16, 0x00}, {16, 0x10}, {1, 0x20}}},
      {"100", "131", {{16, 0x100}, {16, 0x110}, {16, 0x120}, {1, 0x130}}},
      {"8", "5", {}},
      {"5", "5", {}},
      {"0", "8000", {}},  // the range is compared as signed 16-bit numbers
  };
  FillRom(0, 0x200);
  for (const auto& c : cases) {
    std::string out = W("W PROG.HEX", c.begin, c.end);
    // An empty range is no error; it gives the same message and a file with just the end record.
    EXPECT_EQ(out, "\nBegin Address:\nEnd Address:Save Complete");
    std::vector<Record> recs = Records(Read("PROG.HEX"));
    ASSERT_EQ(recs.size(), c.records.size() + 1) << c.begin << ".." << c.end;
    for (size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(recs[i].length, c.records[i].first);
      EXPECT_EQ(recs[i].address, c.records[i].second);
      EXPECT_EQ(recs[i].type, 0);
      EXPECT_TRUE(recs[i].checksum_ok);
      for (int k = 0; k < recs[i].length; ++k)
        EXPECT_EQ(recs[i].data[size_t(k)], MemRead(AREA_ROM, unsigned(recs[i].address + k)));
    }
    EXPECT_EQ(recs.back().length, 0);
    EXPECT_EQ(recs.back().type, 1);
  }
}

TEST_F(HexFiles, WriteExactText) {
  MemWrite(AREA_ROM, 5, 1);
  MemWrite(AREA_ROM, 6, 2);
  MemWrite(AREA_ROM, 7, 3);
  W("W PROG.HEX", "5", "8");
  // 03 + 05 + 01 + 02 + 03 is 0E, and F2 brings it to 100 hex.
  EXPECT_EQ(Read("PROG.HEX"), ":03000500010203F2\r\n:00000001FF");
  MemWrite(AREA_ROM, 0, 0xFF);  // 01 + 00 + 00 + 00 + FF sums to 100
  W("W PROG.HEX", "0", "1");
  EXPECT_EQ(Read("PROG.HEX"), ":01000000FF00\r\n:00000001FF");
  // The reversed range must also clear the file: nothing of the earlier record may remain before
  // the end record.
  W("W PROG.HEX", "1", "0");
  EXPECT_EQ(Read("PROG.HEX"), ":00000001FF");
}

TEST_F(HexFiles, WriteAsksForTheName) {
  FakeConsole io({"ASKED.HEX", "0", "1"});
  char cmd[] = "W";
  WriteHex(cmd);
  EXPECT_EQ(io.out(), "\nInput the Intel Hex filename:\nBegin Address:\nEnd Address:Save Complete");
  EXPECT_EQ(Read("ASKED.HEX"), ":0100000000FF\r\n:00000001FF");
}

TEST_F(HexFiles, WriteBeyondRomReadsZeros) {
  FillRom(0x2FF0, 0x2FFF);
  // ROM ends at 0x2FFE, so this record has 7 bytes from ROM, 0x2FF8 to 0x2FFE, and 9 zeros. The
  // zeros count as data and the record keeps its full length.
  W("W END.HEX", "2FF8", "3008");
  std::vector<Record> recs = Records(Read("END.HEX"));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].length, 16);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(recs[0].data[size_t(k)], 0x2FF8 + k < 0x2FFF ? MemRead(AREA_ROM, unsigned(0x2FF8 + k)) : 0);
  EXPECT_TRUE(recs[0].checksum_ok);
}

TEST_F(HexFiles, WriteFailuresAreReported) {
  // A directory cannot be opened for writing. The error still comes after both addresses have been
  // asked for.
  fs::create_directory("SUB");
  EXPECT_EQ(W("W SUB", "0", "10"), "\nBegin Address:\nEnd Address:\nCan't write to SUB in this directory");
  if (fs::exists("/dev/full")) {
    // The file opens, but its contents cannot be stored.
    EXPECT_EQ(W("W /dev/full", "0", "100"),
              "\nBegin Address:\nEnd Address:\nCan't write to /dev/full in this directory");
  }
}

// -------------------------------------------------------------------- load

TEST_F(HexFiles, RoundTripRestoresTheRangeOnly) {
  FillRom(0, 0x300);
  // Copied before the reset below clears ROM. The fill is wider than the saved range, so bytes
  // written from outside it would show up after the load.
  std::vector<uint8_t> before(m.RAM[AREA_ROM], m.RAM[AREA_ROM] + AREA_SIZE);
  // 0xEE bytes, 238 in decimal: fourteen records of 16 and one of 14.
  W("W PROG.HEX", "105", "1F3");
  ResetMachine();
  // Set so that the load can be seen to clear it.
  m.CompileFlag = 1;
  EXPECT_EQ(L("L PROG.HEX"), "\nLoad Complete");
  for (int a = 0; a < AREA_SIZE; ++a) {
    int want = a >= 0x105 && a < 0x1F3 ? before[size_t(a)] : 0;
    ASSERT_EQ(m.RAM[AREA_ROM][a], want) << "address " << a;
  }
  EXPECT_EQ(m.CompileFlag, 0);
  EXPECT_EQ(files.Fileflag, 1);
  EXPECT_STREQ(files.Filename, "PROG.HEX");
}

TEST_F(HexFiles, LoadSkipsTextBetweenRecordsAndReadsToTheEnd) {
  Write("MIX.HEX",
        "comment\r\n\r\n:020010001234A8 junk\n:00000001FF\r\nmore\n:01002000AB34");
  // Text outside records, after a checksum as well as on lines of its own, must not count as a
  // wrong record.
  EXPECT_EQ(L("L MIX.HEX"), "\nLoad Complete");
  EXPECT_EQ(MemRead(AREA_ROM, 0x10), 0x12);
  EXPECT_EQ(MemRead(AREA_ROM, 0x11), 0x34);
  EXPECT_EQ(MemRead(AREA_ROM, 0x20), 0xAB);  // after the end record
}

TEST_F(HexFiles, LoadCountsWrongChecksumsButStoresTheData) {
  // The right checksums would be CB for the first record and 3F for the last.
  Write("BAD.HEX", ":0200000011220B\r\n:0200020033448500\r\n:02000400556619\r\n:00000001FF");
  // The first and the last record are wrong; the stray 00 after the middle
  // one's checksum is text between records.
  EXPECT_EQ(L("L BAD.HEX"), "\nLoad Complete\n2 record(s) with a wrong checksum");
  EXPECT_EQ(MemRead(AREA_ROM, 0), 0x11);
  EXPECT_EQ(MemRead(AREA_ROM, 1), 0x22);
  EXPECT_EQ(MemRead(AREA_ROM, 2), 0x33);
  EXPECT_EQ(MemRead(AREA_ROM, 5), 0x66);
}

TEST_F(HexFiles, LoadDropsDataOutsideRom) {
  // The first record runs from 0x2FFD to 0x3000, so two of its bytes fit. The second starts at
  // 0xFFFF and both of its bytes are dropped, which makes the 4 in the message.
  Write("FAR.HEX", ":042FFD0001020304C6\r\n:02FFFF00AABB9B\r\n:00000001FF");
  EXPECT_EQ(L("L FAR.HEX"), "\nLoad Complete\n4 byte(s) outside ROM not loaded");
  EXPECT_EQ(MemRead(AREA_ROM, 0x2FFD), 0x01);
  EXPECT_EQ(MemRead(AREA_ROM, 0x2FFE), 0x02);
  EXPECT_EQ(MemRead(AREA_ROM, 0x0000), 0x00);  // no wrap to the start of ROM
  // Checked because a store past the end of ROM could land in other fields of the machine.
  EXPECT_EQ(m.PC, 0u);
}

TEST_F(HexFiles, LoadStoresDataRecordsOnly) {
  // An extended address record and a start record carry no program bytes.
  Write("EXT.HEX", ":020000040000FA\r\n:0400000300000100F8\r\n:01000500AA50\r\n:00000001FF");
  EXPECT_EQ(L("L EXT.HEX"), "\nLoad Complete");
  // If the start record's data were stored at its address 0, the third byte would read 01.
  EXPECT_EQ(RomHexAt(0, 6), "00 00 00 00 00 AA");
}

TEST_F(HexFiles, LoadRecordCutShort) {
  // A record that its line ends before its checksum: reported by its line,
  // none of its bytes stored; with no whole record, nothing is loaded.
  const char* cases[] = {
      ":04001000010203",
      ":0400100001020",      // a lone digit is no byte
      ":04001000010203040",  // checksum cut short
      ":0400",
      ":",
      ":02000000FFFF",  // the length claims two bytes: the checksum is missing
      ":04001000010203   \t",  // blanks after it are no digits
      ":10001000010203040506070809\r\n",  // the length claims more than the line holds
  };
  for (const char* file : cases) {
    ResetMachine();
    m.CompileFlag = 1;
    Write("CUT.HEX", file);
    EXPECT_EQ(L("L CUT.HEX"), "\nLine 1: cut short, record not loaded\nNothing loaded from CUT.HEX") << file;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(MemRead(AREA_ROM, unsigned(0x10 + k)), 0) << file;
    EXPECT_EQ(MemRead(AREA_ROM, 0), 0) << file;
    EXPECT_EQ(m.CompileFlag, 0) << file;
  }
}

TEST_F(HexFiles, LoadCutShortRecordKeepsTheNextLine) {
  // The record after one cut short is read from its own line (it was once
  // taken as the rest of the short one), and loads; the short one does not.
  Write("CUT.HEX", ":020000001122CB\r\n:0400100001\r\n:01002000AB34\r\n:00000001FF\r\n");
  EXPECT_EQ(L("L CUT.HEX"), "\nLoad Complete\nLine 2: cut short, record not loaded");
  EXPECT_EQ(RomHexAt(0, 2), "11 22");
  EXPECT_EQ(MemRead(AREA_ROM, 0x10), 0);
  EXPECT_EQ(MemRead(AREA_ROM, 0x20), 0xAB);
  EXPECT_EQ(files.Fileflag, 1);
}

TEST_F(HexFiles, LoadCharacterThatIsNoHexDigit) {
  // ZZ once read as 0D and was reported as a wrong checksum only.
  Write("ZZ.HEX", ":0100000041BE\r\n:02001000ZZ34B8\r\n:01002000AB34\r\n:00000001FF");
  EXPECT_EQ(L("L ZZ.HEX"), "\nLoad Complete\nLine 2: 'Z' is not a hex digit, record not loaded");
  EXPECT_EQ(MemRead(AREA_ROM, 0), 0x41);
  EXPECT_EQ(RomHexAt(0x10, 2), "00 00");
  EXPECT_EQ(MemRead(AREA_ROM, 0x20), 0xAB);

  // Anywhere in the record: the length, the address, the type, the
  // checksum; a blank or a control character inside it too.
  const std::pair<const char*, const char*> cases[] = {
      {":0G001000AA45", "'G' is not a hex digit"},
      {":0100X000AA45", "'X' is not a hex digit"},
      {":010010-0AA45", "'-' is not a hex digit"},
      {":01001000AA4?", "'?' is not a hex digit"},
      {":01001000 AA45", "' ' is not a hex digit"},
      {":01001000\tAA45", "byte 09 is not a hex digit"},
      {":01001000AA:00000001FF", "':' is not a hex digit"},
  };
  for (const auto& [file, why] : cases) {
    ResetMachine();
    Write("BAD.HEX", file);
    EXPECT_EQ(L("L BAD.HEX"), std::string("\nLine 1: ") + why + ", record not loaded\nNothing loaded from BAD.HEX")
        << file;
    EXPECT_EQ(MemRead(AREA_ROM, 0x10), 0) << file;
  }
}

TEST_F(HexFiles, LoadFileWithoutRecord) {
  // Plain text, an empty file, blank lines, text with no colon: said so,
  // never "Load Complete".
  const char* cases[] = {"", "hello world\n", "\r\n\r\n\n", "0100000041BE\r\n00000001FF\r\n", "\x1A"};
  for (const char* file : cases) {
    ResetMachine();
    Write("TEXT.HEX", file);
    EXPECT_EQ(L("L TEXT.HEX"), "\nNo Intel HEX record in TEXT.HEX") << file;
    EXPECT_EQ(MemRead(AREA_ROM, 0), 0);
  }
  Write("TEXT.HEX", "hello");
  FakeConsole io;
  EXPECT_FALSE(LoadHexFile("TEXT.HEX"));
}

TEST_F(HexFiles, LoadManyBadLinesStaysReadable) {
  // The first three bad records by their line, then a count of the rest.
  std::string file = ":0100000041BE\n";
  for (int i = 0; i < 7; ++i) file += ":0400100001\n";
  Write("MANY.HEX", file);
  EXPECT_EQ(L("L MANY.HEX"),
            "\nLoad Complete"
            "\nLine 2: cut short, record not loaded"
            "\nLine 3: cut short, record not loaded"
            "\nLine 4: cut short, record not loaded"
            "\n4 more bad record(s) not loaded");
  EXPECT_EQ(MemRead(AREA_ROM, 0), 0x41);
}

TEST_F(HexFiles, LoadCountsLinesAsTheyEnd) {
  // LF, CR LF and a lone CR each end a line; blank lines count.
  Write("LF.HEX", "\n\n:0400\n");
  EXPECT_EQ(L("L LF.HEX"), "\nLine 3: cut short, record not loaded\nNothing loaded from LF.HEX");
  Write("CRLF.HEX", "\r\n\r\n\r\n:0400\r\n");
  EXPECT_EQ(L("L CRLF.HEX"), "\nLine 4: cut short, record not loaded\nNothing loaded from CRLF.HEX");
  Write("CR.HEX", ":0100000041BE\r:0400\r");
  EXPECT_EQ(L("L CR.HEX"), "\nLoad Complete\nLine 2: cut short, record not loaded");
}

TEST_F(HexFiles, LoadValidRecordsInEveryLayout) {
  // The same records with LF, CR LF or lone CR line ends, blank lines,
  // trailing blanks, no line end after the last, lower-case digits: the
  // same bytes, "Load Complete" and nothing more.
  const std::string recs[] = {":0300100055AA7E70", ":01002000AB34", ":00000001FF"};
  std::vector<std::string> layouts;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string f;
    for (const auto& r : recs) f += r + end;
    layouts.push_back(f);
    layouts.push_back(f.substr(0, f.size() - std::strlen(end)));  // no end after the last
    std::string blanks;
    for (const auto& r : recs) blanks += std::string(end) + r + "  \t" + end;
    layouts.push_back(blanks);
  }
  layouts.push_back(":0300100055aa7e70\n:01002000ab34\n:00000001ff\n");
  for (const auto& file : layouts) {
    ResetMachine();
    Write("OK.HEX", file);
    EXPECT_EQ(L("L OK.HEX"), "\nLoad Complete") << file;
    EXPECT_EQ(RomHexAt(0x10, 3), "55 AA 7E") << file;
    EXPECT_EQ(MemRead(AREA_ROM, 0x20), 0xAB) << file;
    FakeConsole io;
    EXPECT_TRUE(LoadHexFile("OK.HEX")) << file;
  }
}

TEST_F(HexFiles, LoadWrongChecksumOnlyLoadsAsWhole) {
  // Hand-made lab files may carry a wrong checksum: the record loads, the
  // count says so, and the load counts as whole.
  Write("SUM.HEX", ":0200000011220B\r\n:00000001FF\r\n");
  FakeConsole io;
  EXPECT_TRUE(LoadHexFile("SUM.HEX"));
  EXPECT_EQ(io.out(), "\nLoad Complete\n1 record(s) with a wrong checksum");
  EXPECT_EQ(RomHexAt(0, 2), "11 22");
}

TEST_F(HexFiles, LoadNames) {
  // Not found: the name is kept, the flags stay.
  m.CompileFlag = 1;
  EXPECT_EQ(L("L NONE.HEX"), "\nCan't find NONE.HEX in this directory");
  EXPECT_STREQ(files.Filename, "NONE.HEX");
  EXPECT_EQ(files.Fileflag, 0);
  EXPECT_EQ(m.CompileFlag, 1);

  // A directory is no file, and is called what it is.
  fs::create_directory("DIR.HEX");
  EXPECT_EQ(L("L DIR.HEX"), "\nCan't load DIR.HEX: it is a directory");
  EXPECT_EQ(files.Fileflag, 0);

  // A trailing blank gives the empty name.
  EXPECT_EQ(L("L "), "\nCan't find  in this directory");
  EXPECT_STREQ(files.Filename, "");

  // No blank: the name is asked for; the text after the last blank wins.
  Write("ONE.HEX", ":01000000AA55\r\n:00000001FF");
  EXPECT_EQ(L("L", {"ONE.HEX"}), "\nInput the Intel Hex filename:\nLoad Complete");
  EXPECT_EQ(MemRead(AREA_ROM, 0), 0xAA);
  EXPECT_EQ(L("L X Y ONE.HEX"), "\nLoad Complete");

  // A name longer than the old 29-character field is used and kept whole.
  std::string longname = "A_RATHER_LONG_PROGRAM_NAME_FOR_TESTS.HEX";
  Write(longname, ":01000100BB43\r\n:00000001FF");
  EXPECT_EQ(L("L " + longname), "\nLoad Complete");
  EXPECT_EQ(MemRead(AREA_ROM, 1), 0xBB);
  EXPECT_EQ(std::string(files.Filename), longname);
}

TEST_F(HexFiles, NamesAreFoundWhateverTheirCase) {
  // The line editor returns names in upper case, so a file with a lower-case name can be reached
  // only by a search that ignores case.
  Write("prog.hex", ":01000000CC33\r\n:00000001FF");
  EXPECT_EQ(L("L PROG.HEX"), "\nLoad Complete");
  EXPECT_EQ(MemRead(AREA_ROM, 0), 0xCC);
  Write("font.txt", ": 1 2");
  FakeConsole io;
  char cmd[] = "LOAD TEXT FONT.TXT";
  // The second argument is the fill address; -1 makes the command ask for it, as the font tests
  // below do.
  LoadText(cmd, 0);
  EXPECT_EQ(io.out(), "\nLoad Complete");
  EXPECT_EQ(MemRead(AREA_XRAM, 1), 1);
}

TEST_F(HexFiles, LoadReadsExactlyCountCharacters) {
  Write("RAW.TXT", "AB\r\nCD");
  FILE* f = std::fopen("RAW.TXT", "rb");
  ASSERT_NE(f, nullptr);
  char buf[16];
  // The count includes CR and LF, and a terminator follows, so the buffer needs one byte more than
  // the count.
  load(buf, 5, f);
  EXPECT_STREQ(buf, "AB\r\nC");
  load(buf, 5, f);
  EXPECT_STREQ(buf, "D");  // the end of the file ends it early
  // At the end of the file the result is an empty string, not what the buffer held before.
  load(buf, 2, f);
  EXPECT_STREQ(buf, "");
  std::fclose(f);
}

// -------------------------------------------------------------- font text

TEST_F(HexFiles, FontBlocksFillExternalRam) {
  // Text before a ":" is skipped, then 32 numbers make a block. The line ends fall inside the
  // block, so they must count as plain separators.
  std::string font = "X :";
  for (int i = 1; i <= 32; ++i) font += (i % 8 ? " " : "\r\n") + std::to_string(i);
  font += "\r\nskipped words\t:\n";
  for (int i = 0; i < 32; ++i) font += "-1 ";
  // Read as hex: the block starts at 0x100.
  FakeConsole io({"100"});
  Write("FONT.TXT", font);
  char cmd[] = "LOAD TEXT FONT.TXT";
  LoadText(cmd, -1);
  EXPECT_EQ(io.out(), "\nFill Address:\nLoad Complete");
  // The numbers of a pair are stored in swapped order: 1 goes to 0x101 and 2 to 0x100, then 3 to
  // 0x103 and 4 to 0x102.
  for (int k = 0; k < 32; k += 2) {
    EXPECT_EQ(MemRead(AREA_XRAM, unsigned(0x100 + k)), k + 2);
    EXPECT_EQ(MemRead(AREA_XRAM, unsigned(0x100 + k + 1)), k + 1);
  }
  // The second block follows right after the first, and -1 is stored as its low byte FF.
  for (int k = 0x120; k < 0x140; ++k) EXPECT_EQ(MemRead(AREA_XRAM, unsigned(k)), 0xFF);
  EXPECT_EQ(MemRead(AREA_XRAM, 0x140), 0);
  EXPECT_EQ(MemRead(AREA_ROM, 0x100), 0);
}

TEST_F(HexFiles, FontWordsReadAsDecimalLowBytes) {
  Write("NUM.TXT", ": 256 300 -2 +7 12AB X 99999999999999999999 -- 5 : : 1");
  FakeConsole io;
  char cmd[] = "LOAD TEXT NUM.TXT";
  LoadText(cmd, 0);
  // Pairs land high address first; a ":" inside a block is a number.
  struct Case {
    unsigned at;
    int value;
    const char* word;
  } cases[] = {{1, 0, "256"},  {0, 44, "300"}, {3, 0xFE, "-2"}, {2, 7, "+7"},
               {5, 12, "12AB"}, {4, 0, "X"},  {7, 0xFF, "10^20-1"}, {6, 0, "--"},
               {9, 5, "5"},    {8, 0, ":"},   {11, 0, ":"},     {10, 1, "1"}};
  for (const auto& c : cases) EXPECT_EQ(MemRead(AREA_XRAM, c.at), c.value) << c.word;
}

TEST_F(HexFiles, FontBlockCutShortAndPastTheArea) {
  Write("CUT.TXT", ": 1 2 3");
  FakeConsole io;
  char cmd[] = "LOAD TEXT CUT.TXT";
  LoadText(cmd, 0x2FF0);
  EXPECT_EQ(io.out(), "\nLoad Complete");
  EXPECT_EQ(MemRead(AREA_XRAM, 0x2FF1), 1);
  EXPECT_EQ(MemRead(AREA_XRAM, 0x2FF0), 2);
  EXPECT_EQ(MemRead(AREA_XRAM, 0x2FF3), 3);
  EXPECT_EQ(MemRead(AREA_XRAM, 0x2FF2), 0);

  // A block running past the end of external RAM stores what fits.
  std::string font = ":";
  for (int i = 1; i <= 32; ++i) font.append(" ").append(std::to_string(i));
  Write("END.TXT", font);
  m.PC = 0x55;
  char cmd2[] = "LOAD TEXT END.TXT";
  LoadText(cmd2, 0x2FFC);
  EXPECT_EQ(MemRead(AREA_XRAM, 0x2FFD), 1);
  EXPECT_EQ(MemRead(AREA_XRAM, 0x2FFC), 2);
  EXPECT_EQ(MemRead(AREA_XRAM, 0x2FFE), 4);
  EXPECT_EQ(m.PC, 0x55u);
  EXPECT_EQ(MemRead(AREA_ROM, 0), 0);
}

TEST_F(HexFiles, FontNames) {
  // The address is asked for before the file is looked up, so the answer is needed even though the
  // load fails.
  FakeConsole io({"200"});
  char cmd[] = "LOAD TEXT";  // the name is the word after the last blank
  LoadText(cmd, -1);
  EXPECT_EQ(io.out(), "\nFill Address:\nCan't find TEXT in this directory");
  // The second console clears the shared answers and output, so the first one's text has to be
  // checked before this line.
  FakeConsole io2({"GLYPH.TXT"});
  Write("GLYPH.TXT", ": 9");
  // No blank means no name, so the name is asked for; the address is given and is not.
  char cmd2[] = "LOADTEXT";
  LoadText(cmd2, 0x10);
  EXPECT_EQ(io2.out(), "\nInput the TEXT font filename:\nLoad Complete");
  EXPECT_EQ(MemRead(AREA_XRAM, 0x11), 9);
}

}  // namespace
