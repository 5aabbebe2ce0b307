// The board link's port writes, recorded through the link's port hook, and
// what reaches a real parallel port through ppdev, recorded through a
// link-time wrap of ioctl (tests/CMakeLists.txt).
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "board/console.h"
#include "core/machine.h"
#include "link/link.h"
#include "link/linkport.h"
#include "platform/backend.h"
#include "platform/exit.h"
#include "platform/system.h"

namespace {

using Write = std::pair<unsigned, int>;
std::vector<Write> recorded;

void Record(unsigned port, uint8_t value) { recorded.push_back({port, value}); }

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMachine();
    lnk = LinkState{};
    recorded.clear();
    link_port_out = Record;
  }
  void TearDown() override { link_port_out = port_out; }
};

// The thirteen writes of one byte.
std::vector<Write> PutDataWrites(int hi, int lo, int data) {
  return {{0x37A, 0x00}, {0x37A, 0x0A}, {0x378, hi},   {0x37A, 0x0B}, {0x378, lo},
          {0x37A, 0x09}, {0x378, data}, {0x37A, 0x08}, {0x378, 0x0E}, {0x378, 0x0A},
          {0x378, 0x0E}, {0x37A, 0x00}, {0x37A, 0x04}};
}

TEST_F(Link, PutDataMakesThirteenWritesFromTheStartAndBetweenBytes) {
  PutData(0x1234, 0x56);  // Data37A 0 on entry
  EXPECT_EQ(recorded, PutDataWrites(0x12, 0x34, 0x56));
  EXPECT_EQ(lnk.Data37A, 0x04);
  recorded.clear();
  PutData(0x1234, 0x56);  // Data37A 4 on entry
  EXPECT_EQ(recorded, PutDataWrites(0x12, 0x34, 0x56));
  recorded.clear();
  PutData(0x7FFF, 0xFF);
  EXPECT_EQ(recorded, PutDataWrites(0x7F, 0xFF, 0xFF));
}

TEST_F(Link, SelectKeepsTheLatchBitAndTheHighBitsClear) {
  struct Case {
    void (*op)();
    int code;
  } cases[] = {{SelectNone, 0x00}, {SelectControl, 0x08}, {SelectDataBus, 0x09},
               {SelectAddressHigh, 0x0A}, {SelectAddressLow, 0x0B}};
  for (int start : {0x00, 0x04, 0x0F, 0xFF}) {
    for (const Case& c : cases) {
      lnk.Data37A = uint8_t(start);
      recorded.clear();
      c.op();
      int want = (start & 0xF4) | c.code;
      EXPECT_EQ(recorded, (std::vector<Write>{{0x37A, want}})) << start << " " << c.code;
      EXPECT_EQ(lnk.Data37A, want);
    }
  }
  lnk.Data37A = 0x0B;
  recorded.clear();
  Disable373();
  Enable373();
  EXPECT_EQ(recorded, (std::vector<Write>{{0x37A, 0x0F}, {0x37A, 0x0B}}));
}

TEST_F(Link, ReadCycleLeavesTheControlLinesSelected) {
  lnk.Data37A = 0x04;
  ReadData(0x0102);
  EXPECT_EQ(recorded, (std::vector<Write>{{0x37A, 0x0E}, {0x378, 0x01}, {0x37A, 0x0F}, {0x378, 0x02},
                                           {0x37A, 0x0C}, {0x378, 0x06}}));
}

TEST_F(Link, DownloadRangeSendsRomBytesInsideTheArea) {
  for (int a = 0; a < AREA_SIZE; ++a) m.RAM[AREA_ROM][a] = uint8_t(a * 7 + 1);
  struct Case {
    int start, end;
    int first, count;  // the addresses sent
  } cases[] = {
      {0, 0, 0, 1},
      {0x10, 0x0F, 0, 0},          // end below start
      {0x2FF0, 0x3010, 0x2FF0, 15},  // clipped at the end of ROM
      {0xFFF0, 0x0003, 0, 4},      // a negative start is clipped at 0
      {0x3000, 0x7FFF, 0, 0},      // wholly outside, up to the largest end
      {0x0000, 0x8000, 0, 0},      // 0x8000 counts as negative
  };
  for (const Case& c : cases) {
    recorded.clear();
    lnk.Data37A = 0;
    DownloadRange(c.start, c.end);
    ASSERT_EQ(recorded.size(), size_t(13 * c.count)) << std::hex << c.start << "-" << c.end;
    for (int i = 0; i < c.count; ++i) {
      int a = c.first + i;
      std::vector<Write> one(recorded.begin() + 13 * i, recorded.begin() + 13 * (i + 1));
      EXPECT_EQ(one, PutDataWrites(a >> 8, a & 0xFF, m.RAM[AREA_ROM][a])) << std::hex << a;
    }
  }
}

}  // namespace

namespace {

TEST(LinkPort, WritesReachThePlatformPortByDefault) {
  ASSERT_EQ(link_port_out, &port_out);
  lnk = LinkState{};
  port_log_clear();
  PutData(0x0102, 0x0A);
  size_t n = 0;
  const PortWrite* w = port_log(&n);
  ASSERT_EQ(n, 13u);
  EXPECT_EQ(w[0].port, 0x37A);
  EXPECT_EQ(w[2].value, 0x01);
  EXPECT_EQ(w[4].value, 0x02);
  EXPECT_EQ(w[6].port, 0x378);
  EXPECT_EQ(w[6].value, 0x0A);
  EXPECT_EQ(w[12].value, 0x04);
  port_log_clear();
}

}  // namespace

// ---- Through ppdev --------------------------------------------------------

namespace {

// Where the wrapped ioctl reports the parallel port requests it takes: one
// line "fd request byte" each; -1 passes every call through.
int g_ppdev_report = -1;

}  // namespace

extern "C" int __real_ioctl(int fd, unsigned long request, ...);

// The parallel port requests are answered here, as a port would, and
// reported; anything else goes to the system.
extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const char* name = nullptr;
  switch (request) {
    case PPCLAIM: name = "PPCLAIM"; break;
    case PPRELEASE: name = "PPRELEASE"; break;
    case PPWDATA: name = "PPWDATA"; break;
    case PPWCONTROL: name = "PPWCONTROL"; break;
    case PPRDATA: name = "PPRDATA"; break;
    case PPRCONTROL: name = "PPRCONTROL"; break;
    case PPRSTATUS: name = "PPRSTATUS"; break;
    case PPFCONTROL: name = "PPFCONTROL"; break;
    case PPDATADIR: name = "PPDATADIR"; break;
    default: break;
  }
  if (g_ppdev_report < 0 || !name) return __real_ioctl(fd, request, arg);
  char line[64];
  int n = std::snprintf(line, sizeof line, "%d %s", fd, name);
  if (request == PPWDATA || request == PPWCONTROL)
    n += std::snprintf(line + n, sizeof line - size_t(n), " %02X", *static_cast<unsigned char*>(arg));
  line[n++] = '\n';
  if (write(g_ppdev_report, line, size_t(n)) != n) _exit(4);
  return 0;
}

namespace {

// DOWNLOAD with a port open (/dev/null stands in for the device): the
// port is claimed at start, each byte goes out as the thirteen writes of a
// write cycle, the data register's bytes through PPWDATA and the control
// register's through PPWCONTROL, all on the opened port, and the port is
// released when the program ends.
TEST(LinkPpdev, DownloadWritesDataAndControlBytesThroughTheirOwnRequests) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    g_ppdev_report = report[1];
    freopen("/dev/null", "w", stdout);  // the prompts
    ResetMachine();
    lnk = LinkState{};
    m.RAM[AREA_ROM][0x1FF] = 0x5A;
    m.RAM[AREA_ROM][0x200] = 0xC3;
    PlatformOptions opts;
    opts.parport = "/dev/null";
    std::string err;
    if (!platform_setup(opts, &err)) _exit(3);
    platform_use_script("1FF\n200\n");  // the start and end addresses
    DOWNLOAD();
    program_exit(0);
  }
  close(report[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(report[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  close(report[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0) << got;

  // Every request goes to the one port that was opened.
  const std::string fd = got.substr(0, got.find(' '));
  EXPECT_NE(fd, "") << got;
  std::string want = fd + " PPCLAIM\n";
  for (int a : {0x1FF, 0x200}) {
    for (const Write& w : PutDataWrites(a >> 8, a & 0xFF, a == 0x1FF ? 0x5A : 0xC3)) {
      char line[64];
      std::snprintf(line, sizeof line, "%s %s %02X\n", fd.c_str(), w.first == 0x378 ? "PPWDATA" : "PPWCONTROL",
                    w.second);
      want += line;
    }
  }
  want += fd + " PPRELEASE\n";
  EXPECT_EQ(got, want);
}

}  // namespace
