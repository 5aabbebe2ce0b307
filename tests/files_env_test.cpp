// The environment file: its bytes on disk, save and load round trips, and
// the files a load refuses.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/output.h"
#include "console/envfile.h"
#include "console/hexfile.h"
#include "core/machine.h"
#include "scratch_dir.h"

namespace {

using Bytes = std::string;

// Lists the current directory without "." and "..", sorted because readdir promises no order. The
// save tests compare the whole list, so a leftover temporary file makes them fail.
std::vector<std::string> DirEntries() {
  std::vector<std::string> v;
  DIR* d = opendir(".");
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) v.push_back(e->d_name);
  closedir(d);
  std::sort(v.begin(), v.end());
  return v;
}

// 16-bit little-endian words as bytes, without line-end translation.
Bytes Words(std::initializer_list<int> ws) {
  Bytes b;
  for (int w : ws) {
    // Low byte first, so 0x100 becomes 00 01 and -1 becomes FF FF. A 0x0A byte goes in as it is,
    // so a block holding one differs from the bytes a save stores.
    b += char(w & 0xFF);
    b += char((w >> 8) & 0xFF);
  }
  return b;
}

// The block of the built-in positions with the given breakpoints.
Bytes DefaultBlock(int b1 = -1, int b2 = -1, int b3 = -1) {
  // 28 words, 56 bytes: the positions fill words 0 to 22, the flags 23 and 24, the breakpoints 25
  // to 27. The word numbers and byte offsets used in the tests below count on this order.
  return Words({0, 0xB0, 0x90, 0xA0,  // Dot16
                0, 0x90,              // Dip0
                0, 0xB0,              // Dip1
                0, 0x90,              // Keyb
                0, 0x90,              // Seg0
                0, 0xB0,              // Seg1
                0, 0x90,              // Seg138
                0, 0xB0, 0x90,        // Dot5
                0, 0x90,              // LED0
                0, 0xB0,              // LED1
                0, 0,                 // paint flags
                b1, b2, b3});
}

// What the board and breakpoints hold, for before/after comparisons.
struct Snapshot {
  // Take fills 26 of the 31 places. The comparison covers the whole array, so the rest must be
  // zero in both snapshots.
  int v[31];
  // Holds the first 30 bytes of the name, so strcmp needs names of at most 29 characters, such as
  // KEEP.HEX.
  char name[30];
  bool operator==(const Snapshot& o) const {
    return std::memcmp(v, o.v, sizeof v) == 0 && std::strcmp(name, o.name) == 0;
  }
};

// Copies the globals in the order of the block, without its two flag words. files.Fileflag and the
// flags in out are not included, so equal snapshots say nothing about them.
Snapshot Take() {
  Snapshot s{};
  int k = 0;
  for (int* p : {m.Dot16Pos}) for (int i = 0; i < 4; ++i) s.v[k++] = p[i];
  for (int* p : {m.Dip0Pos, m.Dip1Pos, m.KeybPos, m.Seg0Pos, m.Seg1Pos, m.Seg138Pos})
    for (int i = 0; i < 2; ++i) s.v[k++] = p[i];
  for (int i = 0; i < 3; ++i) s.v[k++] = m.Dot5Pos[i];
  for (int* p : {m.LED0Pos, m.LED1Pos}) for (int i = 0; i < 2; ++i) s.v[k++] = p[i];
  s.v[k++] = m.BreakPoint1;
  s.v[k++] = m.BreakPoint2;
  s.v[k++] = m.BreakPoint3;
  std::memcpy(s.name, files.Filename, sizeof s.name);
  return s;
}

class EnvFile : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ResetMachine();
    ResetOutput();
    files = FileState{};
  }
};

TEST_F(EnvFile, SaveAfterStartWritesNullAndTheBuiltInBlock) {
  ASSERT_TRUE(SAVEINI("TAVEK.INI"));
  // 62 bytes in all: 6 for the name line and 56 for the block, which has no 0x0A byte to expand.
  EXPECT_EQ(ReadAll("TAVEK.INI"), "NULL\r\n" + DefaultBlock());
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"TAVEK.INI"});  // no temporary left
}

TEST_F(EnvFile, NameLineHoldsTheHexFileInUse) {
  // The name is written when the flag is set and the name is not empty, otherwise NULL. The cases
  // save over the same file, so the shorter NULL line also shows that no tail of the longer one
  // remains.
  struct Case {
    int flag;
    const char* name;
    const char* line;
  } cases[] = {{1, "PROG.HEX", "PROG.HEX\r\n"}, {0, "PROG.HEX", "NULL\r\n"}, {1, "", "NULL\r\n"}};
  for (const Case& c : cases) {
    files.Fileflag = c.flag;
    std::strcpy(files.Filename, c.name);
    ASSERT_TRUE(SAVEINI("N.INI"));
    EXPECT_EQ(ReadAll("N.INI"), c.line + DefaultBlock()) << c.flag << " " << c.name;
  }
}

TEST_F(EnvFile, LineFeedBytesOfTheBlockAreStoredAsCrLf) {
  // Bytes are expanded one by one, whatever word they belong to: 0x0D0A is stored low byte first
  // as 0A 0D and becomes 0D 0A 0D on disk. The explicit lengths keep the zero bytes inside the
  // strings.
  struct Case {
    int bp;
    Bytes stored;  // the breakpoint's bytes on disk
  } cases[] = {
      {0x000A, Bytes("\x0D\x0A\x00", 3)},     {0x000D, Bytes("\x0D\x00", 2)},
      {0x001A, Bytes("\x1A\x00", 2)},         {0x0A0A, Bytes("\x0D\x0A\x0D\x0A", 4)},
      {0x0D0A, Bytes("\x0D\x0A\x0D", 3)},     {0x0A0D, Bytes("\x0D\x0D\x0A", 3)},
  };
  for (const Case& c : cases) {
    ResetMachine();
    ResetOutput();
    m.BreakPoint1 = -1;
    m.BreakPoint2 = -1;
    m.BreakPoint3 = c.bp;
    ASSERT_TRUE(SAVEINI("BP.INI"));
    // 54 bytes are 27 words, so just the last breakpoint is replaced by its stored form.
    Bytes want = "NULL\r\n" + DefaultBlock().substr(0, 54) + c.stored;
    EXPECT_EQ(ReadAll("BP.INI"), want) << std::hex << c.bp;

    // Overwritten so that the comparison below passes only if the load restores the value.
    m.BreakPoint3 = -1;
    ASSERT_TRUE(LoadINI("BP.INI"));
    EXPECT_EQ(m.BreakPoint3, c.bp) << std::hex << c.bp;
    EXPECT_EQ(m.BreakPoint1, -1);
  }
}

TEST_F(EnvFile, RoundTripKeepsClosedDevicesAddressesAndTheHexName) {
  files.Fileflag = 1;
  std::strcpy(files.Filename, "PROG.HEX");
  // A closed device is held as its area less 5: -3 here, and -5 for area 0 on the 5x7 matrix
  // below.
  m.LED0Pos[0] = 2 - 5;  // closed, in ROM
  m.LED0Pos[1] = 0x0A;   // a line feed inside the block
  m.Dot16Pos[0] = 1;
  m.Dot16Pos[1] = 0x2FFE;
  // Stored as FF FF and expected back as 65535, while the same two bytes in a breakpoint come back
  // as -1. The load must read the two kinds of word differently.
  m.Dot16Pos[2] = 0xFFFF;
  m.Dot16Pos[3] = 0x8000;
  m.Dot5Pos[0] = -5;
  m.KeybPos[1] = 0x0D0A;
  m.BreakPoint1 = 0x1234;
  m.BreakPoint2 = 0;
  out.Dot16Flag = 1;
  out.Seg138Flag = 1;
  Snapshot before = Take();
  ASSERT_TRUE(SAVEINI("SET.INI"));
  Bytes disk = ReadAll("SET.INI");
  EXPECT_EQ(disk.substr(0, 10), "PROG.HEX\r\n");

  ResetMachine();
  files = FileState{};
  // No PROG.HEX exists in the directory, yet the load succeeds: a missing hex file does not fail
  // the environment load.
  ASSERT_TRUE(LoadINI("SET.INI"));
  std::strcpy(before.name, "PROG.HEX");
  EXPECT_TRUE(Take() == before);
  EXPECT_EQ(m.LED0Pos[0], -3);
  EXPECT_EQ(m.Dot16Pos[2], 0xFFFF);  // addresses come back as 16-bit numbers
}

TEST_F(EnvFile, LoadReloadsTheNamedHexFile) {
  // Three bytes, 02 00 30, at address 0. In hex, 03 + 02 + 30 is 35, which the checksum CB brings
  // to 100.
  WriteAll("PROG.HEX", ":03000000020030CB\r\n:00000001FF\r\n");
  WriteAll("WITH.INI", "PROG.HEX\r\n" + DefaultBlock());
  ASSERT_TRUE(LoadINI("WITH.INI"));
  EXPECT_STREQ(files.Filename, "PROG.HEX");
  EXPECT_EQ(files.Fileflag, 1);
  EXPECT_EQ(m.RAM[AREA_ROM][0], 0x02);
  EXPECT_EQ(m.RAM[AREA_ROM][2], 0x30);
}

TEST_F(EnvFile, NullNameLoadsNoHexFile) {
  WriteAll("NULL", ":01000000AA55\r\n:00000001FF\r\n");  // a file named NULL is not loaded
  WriteAll("N.INI", "NULL\r\n" + DefaultBlock(5, 6, 7));
  files.Fileflag = 0;
  ASSERT_TRUE(LoadINI("N.INI"));
  // The word NULL is kept as the name; with the flag at 0 a later save writes NULL again.
  EXPECT_STREQ(files.Filename, "NULL");
  EXPECT_EQ(files.Fileflag, 0);
  EXPECT_EQ(m.RAM[AREA_ROM][0], 0);
  EXPECT_EQ(m.BreakPoint1, 5);
  EXPECT_EQ(m.BreakPoint3, 7);
}

TEST_F(EnvFile, NameLineEndsAreReadAsTheyComeThrough) {
  // A bare LF also ends the name line; a lone CR in the block stays.
  Bytes block = DefaultBlock(0x0D, -1, -1);
  WriteAll("LF.INI", "NULL\n" + block);
  ASSERT_TRUE(LoadINI("LF.INI"));
  EXPECT_EQ(m.BreakPoint1, 0x0D);
}

TEST_F(EnvFile, HexNameIsHeldWholeUpToItsRoom) {
  // With ".HEX" added the name has sizeof - 1 characters, which leaves one byte for the
  // terminator.
  std::string name(sizeof files.Filename - 1 - 4, 'A');
  name += ".HEX";
  WriteAll("LONG.INI", name + "\r\n" + DefaultBlock(1, 2, 3));
  ASSERT_TRUE(LoadINI("LONG.INI"));
  EXPECT_EQ(std::string(files.Filename), name);
  EXPECT_EQ(m.BreakPoint3, 3);

  // One character more does not fit: the file is refused.
  ResetMachine();
  std::strcpy(files.Filename, "KEEP.HEX");
  WriteAll("LONGER.INI", "A" + name + "\r\n" + DefaultBlock(1, 2, 3));
  EXPECT_FALSE(LoadINI("LONGER.INI"));
  EXPECT_STREQ(files.Filename, "KEEP.HEX");
  EXPECT_EQ(m.BreakPoint3, -1);
}

TEST_F(EnvFile, RefusedFilesChangeNothing) {
  Bytes good = "NULL\r\n" + DefaultBlock();
  // Changes one word of a good file; the 6 skips the name line. area(21, 0x100) sets bytes 48 and
  // 49 to 00 01: the low byte alone would pass as area 0, so the whole word has to be checked.
  auto area = [&](int word, int value) {
    Bytes b = good;
    b[6 + 2 * word] = char(value & 0xFF);
    b[6 + 2 * word + 1] = char((value >> 8) & 0xFF);
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", ""},
      {"name line only", "NULL\r\n"},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"no name", "\r\n" + DefaultBlock()},
      {"area 3", area(0, 3)},
      {"area -1", area(4, -1)},
      {"area -6", area(8, -6)},
      {"area 7 on the 5x7 matrix", area(16, 7)},
      {"area 0x100 on the second LED bar", area(21, 0x100)},
  };
  for (const Case& c : cases) {
    ResetMachine();
    // Values unlike the built-in ones. Most of the bad files hold the built-in block, so a partly
    // applied load would go unnoticed on a freshly reset machine.
    m.BreakPoint2 = 0x77;
    m.Seg0Pos[0] = -4;
    std::strcpy(files.Filename, "KEEP.HEX");
    Snapshot before = Take();
    WriteAll("BAD.INI", c.file);
    EXPECT_FALSE(LoadINI("BAD.INI")) << c.what;
    EXPECT_TRUE(Take() == before) << c.what;
  }
  Snapshot before = Take();
  EXPECT_FALSE(LoadINI("MISSING.INI"));
  EXPECT_TRUE(Take() == before);
  ASSERT_EQ(mkdir("DIR.INI", 0755), 0);
  // On Linux fopen can open a directory for reading and the error comes with the first read, so
  // testing the open alone is not enough.
  EXPECT_FALSE(LoadINI("DIR.INI"));
  EXPECT_TRUE(Take() == before);
}

TEST_F(EnvFile, FailedSaveLeavesNothingBehind) {
  // A directory stands where the file should go: the rename over it fails.
  ASSERT_EQ(mkdir("TAKEN.INI", 0755), 0);
  EXPECT_FALSE(SAVEINI("TAKEN.INI"));
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"TAKEN.INI"});
  // A directory that does not exist.
  EXPECT_FALSE(SAVEINI("NODIR/TAVEK.INI"));
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"TAKEN.INI"});
}

TEST_F(EnvFile, FailedSaveKeepsTheOldFile) {
  // The write runs out of room part way (a file size limit stands in for a
  // full disk): the old file stays as it was and no temporary is left.
  WriteAll("OLD.INI", "old contents");
  // Going over the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
  // the write fails with an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // 20 bytes cut the 62-byte file inside the block. The hard limit is left alone because an
  // unprivileged process could not raise it again.
  small.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is checked after the limit is restored, since the limit holds for the whole
  // process, test output to a file included.
  bool saved = SAVEINI("OLD.INI");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll("OLD.INI"), "old contents");
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"OLD.INI"});
}

TEST_F(EnvFile, SaveReplacesAFileOfAnotherCaseAndKeepsItsMode) {
  WriteAll("tavek.ini", "old");
  ASSERT_EQ(chmod("tavek.ini", 0640), 0);
  ASSERT_TRUE(SAVEINI("TAVEK.INI"));
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"tavek.ini"});
  EXPECT_EQ(ReadAll("tavek.ini"), "NULL\r\n" + DefaultBlock());
  struct stat st;
  ASSERT_EQ(stat("tavek.ini", &st), 0);
  // A newly created file would take its mode from the umask, so the save has to carry the 0640
  // over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  m.BreakPoint1 = 0x42;
  ASSERT_TRUE(LoadINI("TAVEK.INI"));
  EXPECT_EQ(m.BreakPoint1, -1);
}

TEST_F(EnvFile, SaveThroughALinkReplacesTheFileItNames) {
  ASSERT_EQ(mkdir("keep", 0755), 0);
  WriteAll("keep/real.ini", "old");
  ASSERT_EQ(symlink("keep/real.ini", "LINK.INI"), 0);
  ASSERT_TRUE(SAVEINI("LINK.INI"));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a plain file either way.
  ASSERT_EQ(lstat("LINK.INI", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll("keep/real.ini"), "NULL\r\n" + DefaultBlock());
}

TEST_F(EnvFile, SaveToADeviceWritesInPlaceAndKeepsTheDevice) {
  // /dev/full takes no data: the save fails, and the device stays a device.
  ASSERT_EQ(symlink("/dev/full", "FULL.INI"), 0);
  // So little data may stay in the stdio buffer until the flush or the close, so an error from
  // there has to reach the result too.
  EXPECT_FALSE(SAVEINI("FULL.INI"));
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // /dev/null takes it all.
  ASSERT_EQ(symlink("/dev/null", "NULL.INI"), 0);
  EXPECT_TRUE(SAVEINI("NULL.INI"));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(DirEntries(), (std::vector<std::string>{"FULL.INI", "NULL.INI"}));
}

}  // namespace
