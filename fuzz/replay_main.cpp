// Replays fuzz inputs through a target without libFuzzer: every file named on
// the command line, and every regular file inside a directory named there
// (in name order), is read and passed to LLVMFuzzerTestOneInput once.
// -timeout=N (seconds, 0 for none; as libFuzzer takes it) bounds each input:
// one that runs longer ends the replay with its name and status 70, as
// libFuzzer reports a timeout, instead of holding it for ever.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

constexpr int kTimeoutStatus = 70;  // libFuzzer's -timeout_exitcode
unsigned g_timeout = 1200;           // libFuzzer's default
char g_timeout_note[4096 + 64];      // written by the alarm: no allocation there
size_t g_timeout_note_len = 0;

void OnAlarm(int) {
  ssize_t ignored = write(STDERR_FILENO, g_timeout_note, g_timeout_note_len);
  (void)ignored;
  _exit(kTimeoutStatus);
}

// -timeout=N with N a decimal count of seconds; false for anything else.
bool ParseTimeout(const char* arg) {
  const char* p = arg + std::strlen("-timeout=");
  if (*p < '0' || *p > '9') return false;
  char* end = nullptr;
  unsigned long n = std::strtoul(p, &end, 10);
  if (*end || n > 86400ul * 365) return false;
  g_timeout = unsigned(n);
  return true;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

void Collect(const std::string& path, std::vector<std::string>& files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    files.push_back(path);
    return;
  }
  DIR* d = opendir(path.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string full = path + "/" + n;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(full);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  files.insert(files.end(), names.begin(), names.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-timeout=", 9) == 0 && !ParseTimeout(argv[i])) {
      std::fprintf(stderr, "replay: %s is no count of seconds\n", argv[i]);
      return 2;
    }
    if (argv[i][0] == '-') continue;  // other libFuzzer flags mean nothing here
    size_t before = files.size();
    Collect(argv[i], files);
    if (files.size() == before) {
      std::fprintf(stderr, "replay: nothing to read at %s\n", argv[i]);
      return 2;
    }
  }
  struct sigaction sa {};
  sa.sa_handler = OnAlarm;
  sigaction(SIGALRM, &sa, nullptr);
  std::vector<uint8_t> data;
  for (const auto& f : files) {
    if (!ReadAll(f, data)) {
      std::fprintf(stderr, "replay: cannot read %s\n", f.c_str());
      return 2;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", f.c_str(), data.size());
    // Hand the target a heap block of exactly the input's size, as libFuzzer
    // does, so a read past its end is caught by the sanitizers.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
    std::copy(data.begin(), data.end(), exact.get());
    g_timeout_note_len = size_t(std::snprintf(g_timeout_note, sizeof g_timeout_note,
                                              "replay: timeout: %s ran for more than %u s\n", f.c_str(), g_timeout));
    g_timeout_note_len = std::min(g_timeout_note_len, sizeof g_timeout_note - 1);
    alarm(g_timeout);
    LLVMFuzzerTestOneInput(exact.get(), data.size());
    alarm(0);
  }
  std::fprintf(stderr, "replay: %zu inputs, no failure\n", files.size());
  return 0;
}
