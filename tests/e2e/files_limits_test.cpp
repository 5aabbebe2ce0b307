// Files at the limits, through the real program: a file size limit met as a
// full disk, and devices and named pipes that never end refused. Every file
// that was there before is compared byte for byte afterwards.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "e2e_util.h"

namespace {

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Every regular file of the directory and its bytes, but the script.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> all;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      struct stat st;
      std::string path = dir + "/" + e->d_name;
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && path != dir + "/keys.txt")
        all[e->d_name] = ReadFile(path);
    }
    closedir(d);
  }
  return all;
}

// With no file allowed to grow at all, W, SAVE ENVIORNMENT, a {SHOT}, and
// the port log and the screenshot at exit fail as on a full disk: the
// session says so, goes on, and every file stays as it was, with no
// temporary file left beside them.
TEST(FilesAtLimits, FileSizeLimitIsMetAsAFullDisk) {
  std::string dir = ScratchDir("limits_fsize");
  WriteFile(dir + "/W.HEX", ":0100000012ED\r\n:00000001FF\r\n");
  WriteFile(dir + "/E.INI", "an environment saved before\r\n");
  WriteFile(dir + "/PORT.LOG", "378 01\n");
  WriteFile(dir + "/SHOT.PNG", "an older screenshot");
  WriteFile(dir + "/MID.PNG", "another one");
  const auto before = Files(dir);
  SimRun r = RunSimLimited(std::string(kStartN) +
                               "W W.HEX\n0\n2FFF\n"
                               "SAVE ENVIORNMENT\nE.INI\n"
                               "DOWNLOAD\n0\n3\n"
                               "{SHOT MID.PNG}\\\n"
                               "QUIT\nY\n"
                               "DP 0 1\n",
                           {"--parport-log", "PORT.LOG", "--screenshot", "SHOT.PNG"}, dir, 0);
  EXPECT_EQ(r.exit_code, 1) << r.err;  // the port log could not be written
  EXPECT_TRUE(Has(r.out, "\nCan't write to W.HEX in this directory")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't write to E.INI in this directory")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't write to TAVEK.INI in this directory")) << r.out;
  EXPECT_FALSE(Has(r.out, "Save Complete")) << r.out;
  EXPECT_TRUE(Has(r.out, "0000:   00 00")) << "the session did not go on:\n" << r.out;
  EXPECT_TRUE(Has(r.err, "sim51: cannot write the port log PORT.LOG: File too large")) << r.err;
  EXPECT_TRUE(Has(r.err, "sim51: cannot write the screenshot SHOT.PNG: File too large")) << r.err;
  EXPECT_TRUE(Has(r.err, "sim51: cannot write the screenshot MID.PNG: File too large")) << r.err;
  EXPECT_EQ(Files(dir), before);
}

// Devices and pipes that never end are refused at once, with a message,
// and a pipe that nobody reads is not waited on; the session goes on.
TEST(FilesAtLimits, EndlessFilesAreRefused) {
  std::string dir = ScratchDir("limits_endless");
  ASSERT_EQ(mkfifo((dir + "/PIPE.INI").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir + "/TAVEK.INI").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir + "/PRN.TXT").c_str(), 0644), 0);
  const auto before = Files(dir);
  SimRun r = RunSimLimited("\nY\n"
                           "L /dev/zero\n"
                           "LOAD TEXT /dev/zero\n0\n"
                           "LOAD ENVIORNMENT\nPIPE.INI\n"
                           "W PIPE.INI\n0\n1\n"
                           "SAVE ENVIORNMENT\nPIPE.INI\n"
                           "U 0 1 PRN\n"
                           "DP 0 1\n",
                           {}, dir, RLIM_INFINITY);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\nCan't load TAVEK.INI: it is not a regular file")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't load /DEV/ZERO: it is not a regular file\n>LOAD TEXT")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't load /DEV/ZERO: it is not a regular file\n>LOAD ENV")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't load PIPE.INI: it is not a regular file")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't write to PIPE.INI in this directory\n>SAVE")) << r.out;
  EXPECT_TRUE(Has(r.out, "\nCan't write to PIPE.INI in this directory\n>U")) << r.out;
  EXPECT_TRUE(Has(r.out, "Can't write to the printer")) << r.out;
  EXPECT_TRUE(Has(r.err, "cannot open the printer PRN.TXT: a named pipe that nothing reads")) << r.err;
  EXPECT_FALSE(Has(r.out, "Load Complete")) << r.out;
  EXPECT_TRUE(Has(r.out, "0000:   00 00")) << r.out;
  EXPECT_EQ(Files(dir), before);
  for (const char* pipe : {"PIPE.INI", "TAVEK.INI", "PRN.TXT"}) {
    struct stat st;
    EXPECT_TRUE(lstat((dir + "/" + pipe).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << pipe;
  }
}

}  // namespace
