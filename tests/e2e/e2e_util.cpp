#include "e2e_util.h"

#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

std::string ScratchDir(const std::string& name) {
  std::string d = "scratch_" + name;
  std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
  if (std::system(cmd.c_str()) != 0) return ".";
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return d;
  return std::string(buf) + "/" + d;
}

SimRun RunSim(const std::string& script, const std::vector<std::string>& extra, std::string dir,
              bool screenshot, const std::string& bin) {
  static int counter = 0;
  if (dir.empty()) dir = ScratchDir("run" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  SimRun r;
  r.dir = dir;
  WriteFile(dir + "/keys.txt", script);
  std::string cmd = "cd '" + dir + "' && '" + bin + "' --headless --keys keys.txt";
  if (screenshot) cmd += " --screenshot screen.png";
  for (const auto& a : extra) cmd += " '" + a + "'";
  cmd += " </dev/null >stdout.txt 2>stderr.txt";
  int st = std::system(cmd.c_str());
  r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = ReadFile(dir + "/stdout.txt");
  r.err = ReadFile(dir + "/stderr.txt");
  return r;
}

SimRun RunSimLimited(const std::string& script, const std::vector<std::string>& extra, const std::string& dir,
                     unsigned long long max_file_bytes) {
  SimRun r;
  r.dir = dir;
  WriteFile(dir + "/keys.txt", script);
  std::vector<std::string> args = {SIM51_BIN, "--headless", "--keys", "keys.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return r;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in, out[0], out[1], err[0], err[1]}) close(fd);
    rlimit lim{max_file_bytes, max_file_bytes};
    if (max_file_bytes != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
    alarm(30);  // kept across exec
    execv(SIM51_BIN, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* to[2] = {&r.out, &r.err};
  int open_pipes = 2;
  while (open_pipes > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        to[i]->append(buf, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid)
    r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
  return r;
}

bool LoadShot(const std::string& path, Shot& shot) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_set_packing(png);  // one byte per pixel whatever the bit depth
  png_read_update_info(png, info);
  shot.w = int(png_get_image_width(png, info));
  shot.h = int(png_get_image_height(png, info));
  png_colorp pal = nullptr;
  int npal = 0;
  png_get_PLTE(png, info, &pal, &npal);
  shot.rgb.clear();
  for (int i = 0; i < npal; ++i) {
    shot.rgb.push_back(pal[i].red);
    shot.rgb.push_back(pal[i].green);
    shot.rgb.push_back(pal[i].blue);
  }
  shot.index.assign(size_t(shot.w) * shot.h, 0);
  std::vector<png_bytep> rows(shot.h);
  for (int y = 0; y < shot.h; ++y) rows[y] = &shot.index[size_t(y) * shot.w];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      v.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}

std::vector<std::string> Block(const std::string& out, const std::string& cmd, int nth) {
  std::vector<std::string> lines = Lines(out);
  std::vector<std::string> block;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ">" + cmd || nth-- > 0) continue;
    for (size_t j = i + 1; j < lines.size() && (lines[j].empty() || lines[j][0] != '>'); ++j)
      block.push_back(lines[j]);
    return block;
  }
  ADD_FAILURE() << "no echo of '" << cmd << "' in:\n" << out;
  return block;
}

bool ReadUntil(int fd, std::string* seen, const std::string& text, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (seen->find(text) == std::string::npos) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return seen->find(text) != std::string::npos;
    seen->append(buf, size_t(n));
  }
  return true;
}

std::string EpLines(unsigned addr, const std::vector<int>& bytes) {
  char line[16];
  // A number the console reads begins with a digit.
  std::snprintf(line, sizeof line, addr >= 0xA000 ? "EP0%X\n" : "EP%X\n", addr);
  std::string s = line;
  for (int b : bytes) {
    std::snprintf(line, sizeof line, "%02X\n", b);
    s += line;
  }
  return s + "\n";
}
