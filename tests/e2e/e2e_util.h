// Runs the real program headless with a keystroke script and reads back what
// it printed and the screenshot it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimRun {
  int exit_code = -1;
  std::string out;   // standard output
  std::string err;   // standard error
  std::string dir;   // working directory of the run (kept for inspection)
};

// A fresh scratch directory under the test's working directory.
std::string ScratchDir(const std::string& name);

// Writes `script` to a keys file and runs
//   sim51 --headless --keys <file> [--screenshot <dir>/screen.png] <extra...>
// in `dir` (a fresh scratch directory when empty). Standard input is /dev/null.
// `bin` picks another build of the program (the drawing reference).
SimRun RunSim(const std::string& script, const std::vector<std::string>& extra = {},
              std::string dir = "", bool screenshot = true, const std::string& bin = SIM51_BIN);

// As RunSim without a screenshot, with the program's file size limit set to
// `max_file_bytes` (RLIM_INFINITY: none) and its standard output and error
// read through pipes, so that the limit binds only the files it writes. A
// run still going after 30 s is ended by SIGALRM; exit_code is then, as for
// any signal, 128 plus its number.
SimRun RunSimLimited(const std::string& script, const std::vector<std::string>& extra, const std::string& dir,
                     unsigned long long max_file_bytes);

// The start-up answered: the key that ends the picture and N to the
// environment question.
inline const char* kStartN = "\nN\n";

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> index;   // colour index per pixel (0..15)
  std::vector<uint8_t> rgb;     // palette, 3 bytes an entry
  int at(int x, int y) const { return index[size_t(y) * w + x]; }
};

// Reads an indexed PNG written by sim51. Returns false when it cannot.
bool LoadShot(const std::string& path, Shot& shot);

// Lines of the text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// The lines a command printed: those after its echoed line ">cmd" up to the
// next prompt line. `nth` picks a later occurrence of the same command; a
// missing echo is a test failure.
std::vector<std::string> Block(const std::string& out, const std::string& cmd, int nth = 0);
// Reads from `fd` (a pseudo-terminal's master side) into *seen until it
// holds `text`, for at most `ms` milliseconds; false when it never came.
bool ReadUntil(int fd, std::string* seen, const std::string& text, int ms);
// The script lines that type `bytes` into program memory from `addr` (up to
// FFFF) with EP (one byte a line, an empty line to end).
std::string EpLines(unsigned addr, const std::vector<int>& bytes);
// Reads a whole file.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
