// DOWNLOAD through the real program, with the port writes recorded by
// --parport-log.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"

namespace {

// The thirteen writes that put one byte into the board's RAM.
std::string OneByte(int address, int data) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "37A 00\n37A 0A\n378 %02X\n37A 0B\n378 %02X\n37A 09\n378 %02X\n"
                "37A 08\n378 0E\n378 0A\n378 0E\n37A 00\n37A 04\n",
                address >> 8, address & 0xFF, data);
  return buf;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(DownloadE2E, PortWritesOfEachRange) {
  std::string dir = ScratchDir("download");
  WriteFile(dir + "/PROG.HEX", ":0200000012AB41\r\n:011234005663\r\n:012FFE00775B\r\n:00000001FF\r\n");
  SimRun r = RunSim(std::string(kStartN) +
                        "L PROG.HEX\n"
                        "DOWNLOAD\n0\n0\n"        // one byte, the first of ROM
                        "DOWNLOAD\n1234\n1234\n"  // the byte at 1234
                        "DOWNLOAD\n10\nF\n"       // end below start: nothing
                        "DOWNLOAD\n2FFE\n3005\n",  // only the last byte of ROM
                    {"--parport-log", "port.log"}, dir, false);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Count(r.out, "\nDownLoad Complete !"), 4) << r.out;
  EXPECT_NE(r.out.find("\nStart Address:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nEnd Address:"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(dir + "/port.log"), OneByte(0, 0x12) + OneByte(0x1234, 0x56) + OneByte(0x2FFE, 0x77));
}

}  // namespace
