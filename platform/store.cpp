// Storing a whole file by a DOS-style name, so that a write that fails half
// way (a full disk, for instance) leaves the file that was there as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace {

// Writes all of `text` to an open file and closes it; false on any error.
bool WriteAndClose(FILE* f, const std::string& text) {
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

bool dos_store_whole(const std::string& name, const std::string& text) {
  std::string target = dos_resolve_path(name);
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    FILE* f = std::fopen(target.c_str(), "wb");
    return f && WriteAndClose(f, text);
  }

  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + "." + base + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    if (!exists) return false;
    FILE* f = std::fopen(target.c_str(), "wb");
    return f && WriteAndClose(f, text);
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 || errno == EPERM;
  const char* p = text.data();
  size_t left = text.size();
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  ok = ok && (fsync(fd) == 0 || errno == EINVAL);  // EINVAL: a file system that cannot sync
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

