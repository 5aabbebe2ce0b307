// Every file the program reads, fed what a user may hand it by mistake
// (missing, empty, cut short, binary garbage, a directory, no read
// permission, very large, a device or a named pipe that never ends, more
// than any reader takes), and every file it writes, aimed at places where
// writing fails (a read-only directory, a directory of that name, a device
// that is always full, a disk that fills up on the way, also where the file
// must be overwritten in place, a named pipe that nobody reads). Each case
// must end with a clear message, change no state it should not, and lose
// nothing that was on disk before.
#include <gtest/gtest.h>
#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/console.h"
#include "board/output.h"
#include "console/disasm.h"
#include "console/envfile.h"
#include "console/hexfile.h"
#include "core/machine.h"
#include "files_hex_io.h"
#include "image/pcx.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "scratch_dir.h"

namespace {

using Bytes = std::string;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Entries of the directory whose names start with a dot.
int HiddenEntries(const char* dir = ".") {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
    closedir(d);
  }
  return n;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deterministic binary noise without the given byte.
Bytes Noise(size_t n, char without) {
  Bytes b(n, 0);
  unsigned x = 12345;
  for (char& c : b) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 16);
    if (c == without) c = char(c + 1);
  }
  return b;
}

std::string HexRecord(unsigned addr, const std::vector<int>& data) {
  std::vector<int> body = {int(data.size()), int(addr >> 8 & 0xFF), int(addr & 0xFF), 0};
  body.insert(body.end(), data.begin(), data.end());
  std::string s = ":";
  unsigned sum = 0;
  char two[3];
  for (int v : body) {
    std::snprintf(two, sizeof two, "%02X", v & 0xFF);
    s += two;
    sum += unsigned(v);
  }
  std::snprintf(two, sizeof two, "%02X", (0x100 - sum % 0x100) % 0x100);
  return s + two + "\r\n";
}

// The console text, rows joined by newlines, trailing blanks dropped.
std::string ConsoleText() {
  std::string s;
  for (int y = 0; y <= con.LimitY; ++y) {
    std::string row(con.ScreenBuf[y], strnlen(con.ScreenBuf[y], 80));
    while (!row.empty() && (row.back() == ' ' || row.back() == 0)) row.pop_back();
    s += row + "\n";
  }
  return s;
}

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

bool RunningAsRoot() { return geteuid() == 0; }

// The disk seems full after `limit` bytes of any file: writes beyond it fail
// (EFBIG) as on a full file system, for as long as the object lives.
class DiskFullAfter {
 public:
  explicit DiskFullAfter(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~DiskFullAfter() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_;
  sighandler_t old_handler_;
};

// Each test works in a fresh directory of its own. A case that waits for
// ever (on a pipe nobody writes, say) ends the test program by its alarm.
class BadInput : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ResetMachine();
    ResetConsole();
    ResetOutput();
    gfx_reset();
    files = FileState{};
    alarm(60);
  }
  void TearDown() override {
    alarm(0);
    if (unprivileged_) {
      EXPECT_EQ(setresuid(0, 0, 0), 0);
      EXPECT_EQ(setresgid(gid_, gid_, gid_), 0);
      EXPECT_EQ(setgroups(groups_.size(), groups_.data()), 0);
      unprivileged_ = false;
    }
    ScratchDirTest::TearDown();
  }

  // Permissions do not bind root: as root, the rest of the test runs as
  // user and group nobody (65534, without other groups), in the scratch
  // directory made theirs. Only the saved user stays root, so that
  // TearDown can make the process root again.
  void AsUnprivilegedWhenRoot() {
    if (!RunningAsRoot()) return;
    gid_ = getegid();
    groups_.resize(size_t(getgroups(0, nullptr)));
    ASSERT_EQ(getgroups(int(groups_.size()), groups_.data()), int(groups_.size()));
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
    unprivileged_ = true;
    ASSERT_EQ(setgroups(0, nullptr), 0);
    ASSERT_EQ(setresgid(kNobody, kNobody, kNobody), 0);
    ASSERT_EQ(setresuid(kNobody, kNobody, 0), 0) << "cannot run as user nobody";
  }

  static constexpr uid_t kNobody = 65534;

 private:
  bool unprivileged_ = false;
  gid_t gid_ = 0;
  std::vector<gid_t> groups_;
};

// ---- Files the program reads ------------------------------------------

enum class Bad { Missing, Empty, Truncated, Garbage, Directory, Unreadable, Large, Device, Pipe, OverCap };

const char* Label(Bad b) {
  switch (b) {
    case Bad::Missing: return "missing";
    case Bad::Empty: return "empty";
    case Bad::Truncated: return "truncated";
    case Bad::Garbage: return "garbage";
    case Bad::Directory: return "directory";
    case Bad::Unreadable: return "unreadable";
    case Bad::Large: return "large";
    case Bad::Device: return "endless_device";
    case Bad::Pipe: return "named_pipe";
    case Bad::OverCap: return "over_the_cap";
  }
  return "?";
}

constexpr Bad kAllBad[] = {Bad::Missing,    Bad::Empty,      Bad::Truncated, Bad::Garbage, Bad::Directory,
                           Bad::Unreadable, Bad::Large,      Bad::Device,    Bad::Pipe,    Bad::OverCap};

// What a reader says of a file it refuses to open, after "NAME: it ".
const char* Refusal(Bad b) {
  switch (b) {
    case Bad::Device:
    case Bad::Pipe: return "is not a regular file";
    case Bad::OverCap: return "is larger than 16 MB";
    case Bad::Directory: return "is a directory";
    case Bad::Unreadable: return "may not be read (permission denied)";
    default: return nullptr;
  }
}

// Puts the case in place under `name`; `truncated` and `large` are the
// format's own contents for those two cases, `noise_without` a byte the
// garbage must not hold (a record or block mark).
void Prepare(Bad b, const std::string& name, const Bytes& truncated, const Bytes& large, char noise_without) {
  switch (b) {
    case Bad::Missing: break;
    case Bad::Empty: WriteAll(name, ""); break;
    case Bad::Truncated: WriteAll(name, truncated); break;
    case Bad::Garbage: WriteAll(name, Noise(64 * 1024, noise_without)); break;
    case Bad::Directory: ASSERT_EQ(mkdir(name.c_str(), 0755), 0); break;
    case Bad::Unreadable:
      WriteAll(name, truncated);
      ASSERT_EQ(chmod(name.c_str(), 0), 0);
      break;
    case Bad::Large: WriteAll(name, large); break;
    case Bad::Device: ASSERT_EQ(symlink("/dev/zero", name.c_str()), 0); break;
    case Bad::Pipe: ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); break;  // nobody writes it
    case Bad::OverCap:
      WriteAll(name, "");
      ASSERT_EQ(truncate(name.c_str(), kMaxReadBytes + 1), 0);  // sparse: no disk used
      break;
  }
}

class ReadCase : public BadInput, public ::testing::WithParamInterface<Bad> {
 protected:
  void SetUp() override {
    BadInput::SetUp();
    if (GetParam() == Bad::Unreadable) AsUnprivilegedWhenRoot();
  }
};

TEST_P(ReadCase, HexLoader) {
  // Cut short: one whole record, then one that ends after three data bytes.
  const Bytes cut = HexRecord(0x100, std::vector<int>(16, 0x11)) + HexRecord(0x200, {1, 2, 3, 4, 5}).substr(0, 15);
  // Large: ROM written over and over (about 2 MB), the last pass with 0x5A.
  Bytes large;
  if (GetParam() == Bad::Large) {
    for (int pass = 0; pass < 64; ++pass)
      for (unsigned a = 0; a + 16 <= unsigned(ROMSIZE); a += 16)
        large += HexRecord(a, std::vector<int>(16, pass == 63 ? 0x5A : pass));
    large += ":00000001FF";
  }

  {
    const Bad b = GetParam();
    ResetMachine();
    files = FileState{};
    const std::string name = std::string("H_") + Label(b) + ".HEX";
    Prepare(b, name, cut, large, ':');
    static Machine before;
    before = m;

    FakeConsole io;
    std::string command = "L " + name;
    LoadHex(command.data());
    const std::string& said = io.out();

    if (Refusal(b)) {
      EXPECT_TRUE(Contains(said, "Can't load " + name + ": it " + Refusal(b))) << said;
      EXPECT_FALSE(Contains(said, "Load Complete")) << said;
      EXPECT_EQ(files.Fileflag, 0);
    } else if (b == Bad::Missing) {
      EXPECT_TRUE(Contains(said, "Can't find " + name + " in this directory")) << said;
      EXPECT_FALSE(Contains(said, "Load Complete")) << said;
      EXPECT_EQ(files.Fileflag, 0);
    } else if (b == Bad::Empty || b == Bad::Garbage) {
      // Not one record: said so, not "Load Complete".
      EXPECT_EQ(said, "\nNo Intel HEX record in " + name);
      EXPECT_EQ(files.Fileflag, 1);
    } else {
      EXPECT_TRUE(Contains(said, "\nLoad Complete")) << said;
      EXPECT_EQ(files.Fileflag, 1);
    }
    EXPECT_STREQ(files.Filename, name.c_str());

    // ROM holds exactly what the file's records carried, nothing else moved.
    Machine want = before;
    if (b == Bad::Truncated) {
      std::memset(&want.RAM[AREA_ROM][0x100], 0x11, 16);
      // The record cut short is reported by its line and none of its bytes
      // is stored.
      EXPECT_TRUE(Contains(said, "\nLine 2: cut short, record not loaded")) << said;
      EXPECT_FALSE(Contains(said, "checksum")) << said;
    }
    if (b == Bad::Large) {
      for (unsigned a = 0; a + 16 <= unsigned(ROMSIZE); ++a) want.RAM[AREA_ROM][a] = 0x5A;
      EXPECT_FALSE(Contains(said, "checksum")) << said;
    }
    if (b != Bad::Missing && !Refusal(b)) want.CompileFlag = 0;
    EXPECT_EQ(std::memcmp(&want, &m, sizeof m), 0);
  }
}

TEST_P(ReadCase, FontTextLoader) {
  const Bytes cut = "X : 1 2 3";
  // Large: a word of a megabyte, then blocks enough to run past the end of
  // external RAM from the fill address.
  Bytes large(1 << 20, '7');
  for (int blk = 0; blk < 400; ++blk) {
    large += "\n:";
    for (int i = 0; i < 32; ++i) large.append(" ").append(std::to_string((blk + i) & 0xFF));
  }
  constexpr int kFill = 0x100;

  {
    const Bad b = GetParam();
    ResetMachine();
    const std::string name = std::string("T_") + Label(b) + ".TXT";
    Prepare(b, name, cut, large, ':');
    static Machine before;
    before = m;

    FakeConsole io;
    std::string command = "LOAD TEXT " + name;
    LoadText(command.data(), kFill);
    const std::string& said = io.out();

    if (Refusal(b)) {
      EXPECT_TRUE(Contains(said, "Can't load " + name + ": it " + Refusal(b))) << said;
      EXPECT_FALSE(Contains(said, "Load Complete")) << said;
    } else if (b == Bad::Missing) {
      EXPECT_TRUE(Contains(said, "Can't find " + name + " in this directory")) << said;
      EXPECT_FALSE(Contains(said, "Load Complete")) << said;
    } else {
      EXPECT_TRUE(Contains(said, "\nLoad Complete")) << said;
    }

    Machine want = before;
    if (b == Bad::Truncated) {
      want.RAM[AREA_XRAM][kFill + 1] = 1;
      want.RAM[AREA_XRAM][kFill] = 2;
      want.RAM[AREA_XRAM][kFill + 3] = 3;
    }
    if (b == Bad::Large) {
      // The word before the first block is skipped; pairs land high byte
      // first, up to the last byte of the area and no further.
      for (int blk = 0; blk < 400; ++blk)
        for (int i = 0; i < 32; ++i) {
          int at = kFill + blk * 32 + (i % 2 == 0 ? i + 1 : i - 1);
          if (at < AREA_SIZE) want.RAM[AREA_XRAM][at] = uint8_t((blk + i) & 0xFF);
        }
    }
    EXPECT_EQ(std::memcmp(&want, &m, sizeof m), 0);
  }
}

TEST_P(ReadCase, EnvironmentLoader) {
  Bytes valid = "NULL\r\n" + Bytes(46, '\0') + Bytes("\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF", 10);
  const Bytes cut = valid.substr(0, 30);
  const Bytes large = Bytes(1 << 20, 'A') + "\r\n" + valid.substr(6);

  {
    const Bad b = GetParam();
    ResetMachine();
    ResetConsole();
    files = FileState{};
    const std::string name = std::string("E_") + Label(b) + ".INI";
    // The unreadable file holds a whole environment: only its permission
    // may keep it out.
    Prepare(b, name, b == Bad::Unreadable ? valid : cut, large, '\0');
    static Machine before;
    before = m;
    FileState files_before = files;

    EXPECT_FALSE(LoadINI(name.c_str()));
    std::string said = ConsoleText();
    EXPECT_TRUE(Contains(said, name)) << said;  // a message that names the file
    if (Refusal(b)) {
      EXPECT_TRUE(Contains(said, Refusal(b))) << said;
    }
    EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&files_before, &files, sizeof files), 0);
  }
}

TEST_P(ReadCase, PictureReader) {
  // A header of a 16-colour picture of w x h pixels.
  auto header = [](int w, int h) {
    Bytes hd(128, '\0');
    hd[0] = 0x0A;
    hd[1] = 5;
    hd[2] = 1;
    hd[3] = 1;
    hd[8] = char((w - 1) & 0xFF);
    hd[9] = char((w - 1) >> 8);
    hd[10] = char((h - 1) & 0xFF);
    hd[11] = char((h - 1) >> 8);
    for (int i = 16; i < 64; ++i) hd[i] = char(0xFF);  // a white palette
    hd[65] = 4;
    int bpl = (w + 7) / 8;
    hd[66] = char(bpl & 0xFF);
    hd[67] = char(bpl >> 8);
    return hd;
  };
  const Bytes cut = header(16, 16).substr(0, 100);
  // Large: a picture far beyond the 16-bit image buffer, with megabytes of
  // data behind its header.
  const Bytes large = header(0x7FFF, 0x7FFF) + Bytes(4 << 20, char(0xC1));

  {
    const Bad b = GetParam();
    gfx_reset();
    const std::string name = std::string("P_") + Label(b) + ".CFG";
    Prepare(b, name, cut, large, '\0');
    uint8_t palette[16];
    std::memcpy(palette, surface.palette, sizeof palette);

    PCXIMAGE pic{};
    testing::internal::CaptureStdout();
    int r = pic.SetPcxImage(const_cast<char*>(name.c_str()));
    std::fflush(stdout);
    std::string said = testing::internal::GetCapturedStdout();

    switch (b) {
      case Bad::Missing:
      case Bad::Unreadable:
      case Bad::Device:  // no picture there: the start-up looks further
      case Bad::Pipe:
        EXPECT_EQ(r, -1);
        EXPECT_EQ(said, "");
        break;
      case Bad::Large:
        EXPECT_EQ(r, -3);
        EXPECT_EQ(said, "Not EGA/VGA PCX file !\n");
        break;
      default:  // empty, cut short, noise, a directory: no picture header
        EXPECT_EQ(r, -2);
        EXPECT_EQ(said, "Not PCX file !\n");
        break;
    }
    EXPECT_EQ(pic.GetPcxImage(), nullptr);
    EXPECT_EQ(std::memcmp(palette, surface.palette, sizeof palette), 0) << "a refused picture set the palette";
  }
}

// ---- Files the program writes -----------------------------------------

enum class Sink { ReadOnlyDir, DirectoryNamed, AlwaysFull, FillsUp, InPlaceFillsUp, InPlaceLargerFillsUp, UnreadPipe };

const char* Label(Sink s) {
  switch (s) {
    case Sink::ReadOnlyDir: return "read_only_directory";
    case Sink::DirectoryNamed: return "directory_of_that_name";
    case Sink::AlwaysFull: return "dev_full";
    case Sink::FillsUp: return "disk_fills_up";
    case Sink::InPlaceFillsUp: return "disk_fills_up_in_place";
    case Sink::InPlaceLargerFillsUp: return "disk_fills_up_in_place_over_a_larger_file";
    case Sink::UnreadPipe: return "named_pipe_nobody_reads";
  }
  return "?";
}

constexpr Sink kAllSinks[] = {Sink::ReadOnlyDir,    Sink::DirectoryNamed,       Sink::AlwaysFull, Sink::FillsUp,
                              Sink::InPlaceFillsUp, Sink::InPlaceLargerFillsUp, Sink::UnreadPipe};
bool InPlace(Sink s) { return s == Sink::InPlaceFillsUp || s == Sink::InPlaceLargerFillsUp; }
bool FillsUp(Sink s) { return s == Sink::FillsUp || InPlace(s); }
const Bytes kOld = "what was there before\r\n";
// Larger than anything the writers below write: overwriting it in place
// shortens it.
const Bytes kOldLarger = [] {
  Bytes b;
  for (int i = 0; i < 2000; ++i) b += kOld;
  return b;
}();

const Bytes& OldText(Sink s) { return s == Sink::InPlaceLargerFillsUp ? kOldLarger : kOld; }
constexpr const char* kFullDev = "FULL";  // a private /dev/full (root only)

// Prepares the place of the case; returns the file name to write to. For
// the sinks that fill up the file already exists with OldText in it; the
// read-only directory is empty. The in-place sinks are a writable file in a
// directory where no other file can be made.
std::string Place(Sink s, const std::string& base) {
  switch (s) {
    case Sink::ReadOnlyDir:
      mkdir("RO", 0755);
      chmod("RO", 0555);
      return "RO/" + base;
    case Sink::DirectoryNamed:
      mkdir(base.c_str(), 0755);
      return base;
    case Sink::AlwaysFull:
      // As root a writer that replaced the link's target would replace the
      // system's /dev/full: give root a device node of its own to point at.
      if (RunningAsRoot() ? mknod(kFullDev, S_IFCHR | 0666, makedev(1, 7)) != 0 ||
                                symlink(kFullDev, base.c_str()) != 0
                          : symlink("/dev/full", base.c_str()) != 0)
        return "";
      return base;
    case Sink::FillsUp:
      WriteAll(base, kOld);
      return base;
    case Sink::InPlaceFillsUp:
    case Sink::InPlaceLargerFillsUp:
      mkdir("KEEP", 0755);
      WriteAll("KEEP/" + base, OldText(s));
      chmod("KEEP", 0555);
      return "KEEP/" + base;
    case Sink::UnreadPipe:
      return mkfifo(base.c_str(), 0666) == 0 ? base : "";
  }
  return "";
}

// What must still be there after a failed write.
void ExpectKept(Sink s, const std::string& path) {
  switch (s) {
    case Sink::ReadOnlyDir:
      EXPECT_FALSE(Exists(path));
      break;
    case Sink::FillsUp:
    case Sink::InPlaceFillsUp:
    case Sink::InPlaceLargerFillsUp:
      EXPECT_TRUE(ReadAll(path) == OldText(s)) << "the old file was lost";
      EXPECT_EQ(HiddenEntries(), 0) << "a temporary file was left behind";
      EXPECT_EQ(HiddenEntries("KEEP"), 0) << "a temporary file was left behind";
      break;
    case Sink::UnreadPipe: {
      struct stat st;
      EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe was replaced";
      break;
    }
    case Sink::DirectoryNamed:
      EXPECT_TRUE(IsDir(path));
      break;
    case Sink::AlwaysFull: {
      struct stat st;
      EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << "the full device was replaced";
      break;
    }
  }
}

// Writes about 11 KB (the whole of ROM as HEX), enough to fill a disk that
// allows only a few hundred bytes.
constexpr rlim_t kRoom = 300;

class WriteCase : public BadInput, public ::testing::WithParamInterface<Sink> {
 protected:
  void SetUp() override {
    BadInput::SetUp();
    if (GetParam() == Sink::ReadOnlyDir || InPlace(GetParam())) AsUnprivilegedWhenRoot();
  }
};

TEST_P(WriteCase, HexWriter) {
  {
    const Sink s = GetParam();
    const std::string path = Place(s, std::string("W") + std::to_string(int(s)) + ".HEX");
    ASSERT_FALSE(path.empty());
    std::memset(m.RAM[AREA_ROM], 0x77, AREA_SIZE);
    static Machine before;
    before = m;

    FakeConsole io({"0", "2FFF"});
    std::string command = "W " + path;
    {
      DiskFullAfter full(FillsUp(s) ? kRoom : RLIM_INFINITY);
      WriteHex(command.data());
    }
    const std::string& said = io.out();
    EXPECT_TRUE(Contains(said, "Can't write to " + path + " in this directory")) << said;
    EXPECT_FALSE(Contains(said, "Save Complete")) << said;
    ExpectKept(s, path);
    EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
  }
}

TEST_P(WriteCase, EnvironmentWriter) {
  // A long file name line makes the file larger than the room left.
  files.Fileflag = 1;
  std::strcpy(files.Filename, "PROGRAM.HEX");
  {
    const Sink s = GetParam();
    const std::string path = Place(s, std::string("S") + std::to_string(int(s)) + ".INI");
    ASSERT_FALSE(path.empty());
    ResetConsole();
    static Machine before;
    before = m;

    bool saved;
    {
      DiskFullAfter full(FillsUp(s) ? 10 : RLIM_INFINITY);
      saved = SAVEINI(path.c_str());
    }
    EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
    EXPECT_FALSE(saved);
    std::string said = ConsoleText();
    EXPECT_TRUE(Contains(said, "Can't write to " + path)) << said;
    ExpectKept(s, path);
  }
}

TEST_P(WriteCase, PrinterWriter) {
  // The printer file is opened once per process: each case runs in a child.
  {
    const Sink s = GetParam();
    const std::string path = Place(s, std::string("PRN") + std::to_string(int(s)) + ".TXT");
    ASSERT_FALSE(path.empty());
    const std::string abs = (path[0] == '/' ? "" : dir_ + "/") + path;
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PlatformOptions opts;
      opts.printer = abs;
      std::string err;
      if (!platform_setup(opts, &err)) _exit(3);
      Bytes line(200, 'U');
      line += "\r\n";
      bool ok, listed;
      {
        DiskFullAfter full(FillsUp(s) ? OldText(s).size() + 20 : RLIM_INFINITY);
        ok = printer_write(line.c_str());
        // The listing copy of U ... PRN says when the printer failed.
        char command[] = "U 0 2 PRN";
        UnAssembly(command);
        listed = !Contains(ConsoleText(), "Can't write to the printer");
      }
      _exit(ok ? 0 : listed ? 2 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the printer write crashed";
    EXPECT_NE(WEXITSTATUS(status), 0) << "a failed printer write was reported as done";
    EXPECT_NE(WEXITSTATUS(status), 2) << "U ... PRN did not say that the printer failed";
    if (FillsUp(s)) {
      EXPECT_TRUE(ReadAll(path).substr(0, OldText(s).size()) == OldText(s)) << "the printer file lost what it held";
    } else {
      ExpectKept(s, path);
    }
  }
}

// A HEX file that can be written goes where it used to: through a link to
// the file it names, and in place where no temporary file can be made
// beside it.
TEST_F(BadInput, HexWriterStillWritesThroughLinksAndReadOnlyDirectories) {
  WriteAll("REAL.HEX", kOld);
  ASSERT_EQ(symlink("REAL.HEX", "LINK.HEX"), 0);
  mkdir("RO", 0755);
  WriteAll("RO/IN.HEX", kOld);
  chmod("RO", 0555);
  m.RAM[AREA_ROM][0] = 0x12;
  const std::string want = ":0100000012ED\r\n:00000001FF";
  for (const char* name : {"LINK.HEX", "RO/IN.HEX"}) {
    SCOPED_TRACE(name);
    FakeConsole io({"0", "1"});
    std::string command = std::string("W ") + name;
    WriteHex(command.data());
    EXPECT_TRUE(Contains(io.out(), "Save Complete")) << io.out();
    EXPECT_EQ(ReadAll(name), want);
  }
  struct stat st;
  ASSERT_EQ(lstat("LINK.HEX", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll("REAL.HEX"), want);
}

// A disk that is really full, a small tmpfs in a mount namespace of the
// test's own (root only): W over a file replaced through a temporary file,
// and over one that must be overwritten in place (as user nobody, in a
// directory nobody may write), keeps the old file whole when the new one
// does not fit; a text that fits the room the old file holds is still
// written in place.
TEST_F(BadInput, FullDiskKeepsTheFileThatWasThere) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root can mount a small file system";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    auto fact = [&](const std::string& f) { report += f + "\n"; };
    mkdir("DISK", 0755);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "DISK", "tmpfs", 0, "size=64k,mode=0755") != 0)
      _exit(10);
    chmod(".", 0755);
    WriteAll("DISK/W.HEX", kOld);
    WriteAll("DISK/IN.HEX", kOld);
    chmod("DISK/IN.HEX", 0666);
    {
      // Fill what is left.
      FILE* f = std::fopen("DISK/FILLER", "wb");
      std::string block(4096, 'F');
      while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
      }
      if (f) std::fclose(f);
    }
    std::memset(m.RAM[AREA_ROM], 0x77, AREA_SIZE);
    auto write = [&](const char* name, const char* end) {
      FakeConsole io({"0", end});
      std::string command = std::string("W ") + name;
      WriteHex(command.data());
      return std::string(name) + (Contains(io.out(), "Save Complete") ? " saved" : " refused") +
             (ReadAll(name) == kOld ? ", kept" : "") + (HiddenEntries("DISK") ? ", a temporary left" : "");
    };
    fact(write("DISK/W.HEX", "2FFF"));
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    fact(write("DISK/IN.HEX", "2FFF"));
    fact(write("DISK/IN.HEX", "1"));
    fact(ReadAll("DISK/IN.HEX"));
    bool ok = ::write(fds[1], report.data(), report.size()) == ssize_t(report.size());
    _exit(ok ? 0 : 4);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << report;
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no small file system could be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(report,
            "DISK/W.HEX refused, kept\n"
            "DISK/IN.HEX refused, kept\n"
            "DISK/IN.HEX saved\n"
            ":0100000077" "88\r\n:00000001FF\n");
}

INSTANTIATE_TEST_SUITE_P(Files, ReadCase, ::testing::ValuesIn(kAllBad),
                         [](const ::testing::TestParamInfo<Bad>& i) { return std::string(Label(i.param)); });
INSTANTIATE_TEST_SUITE_P(Files, WriteCase, ::testing::ValuesIn(kAllSinks),
                         [](const ::testing::TestParamInfo<Sink>& i) { return std::string(Label(i.param)); });

}  // namespace
