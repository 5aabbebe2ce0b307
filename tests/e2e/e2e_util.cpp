#include "e2e_util.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
