// Storing a whole file, so that a write that fails half way (a full disk, a
// file size limit) leaves the file that was there as it was.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace {

// Writes all of [p, p + n) at the file's offset; false on any error.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    p += k;
    n -= size_t(k);
  }
  return true;
}

// False (EFBIG) when the process's file size limit would cut a regular file
// of n bytes short. Checked before the first byte is written, so that the
// limit is met as a full disk is and never as the signal that ends the
// process.
bool FitsSizeLimit(size_t n) {
  rlimit r;
  if (getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY || n <= r.rlim_cur) return true;
  errno = EFBIG;
  return false;
}

// Syncs and closes; on an earlier failure only closes. errno is that of the
// first failure.
bool Finish(int fd, bool ok) {
  if (ok && fsync(fd) != 0 && errno != EINVAL) ok = false;  // EINVAL: a file system that cannot sync
  int saved = errno;
  if (close(fd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

// A device or a named pipe takes the text in place; a pipe that nobody
// reads is refused (ENXIO) rather than waited on for ever.
bool WriteToDevice(const std::string& target, const std::string& text) {
  FILE* f = fopen_nowait(target.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  int saved = errno;
  if (std::fclose(f) != 0 && ok) return false;
  errno = saved;
  return ok;
}

// Lengthens the file with zeros from `from` to `to`; 0 or the error.
int ExtendWithZeros(int fd, off_t from, off_t to) {
  static const char zeros[4096] = {};
  while (from < to) {
    size_t k = to - from < off_t(sizeof zeros) ? size_t(to - from) : sizeof zeros;
    ssize_t w = pwrite(fd, zeros, k, from);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w == 0 ? EIO : errno;
    from += w;
  }
  return 0;
}

// Makes room for n bytes from the start of an open file without changing
// any byte it holds: the blocks are allocated (holes included), or, where
// the file system cannot allocate ahead, the file is lengthened with zeros
// beyond its end. On failure the file is cut back to its old length.
bool Reserve(int fd, off_t old_size, size_t n) {
  int rc = n == 0 ? 0 : posix_fallocate(fd, 0, off_t(n));
  if (rc == EOPNOTSUPP || rc == EBADF) rc = ExtendWithZeros(fd, old_size, off_t(n));
  if (rc == 0) return true;
  if (ftruncate(fd, old_size) != 0) {
    // The old bytes are untouched; only its length is left as it is.
  }
  errno = rc;
  return false;
}

// Overwrites an existing regular file where no temporary file can be made
// beside it. The room for the whole text is reserved before the first byte
// is overwritten, so that a full disk leaves the old file as it was (the
// caller has made sure that the file size limit allows the text).
bool OverwriteInPlace(const std::string& target, const std::string& text) {
  // Opened for reading too where it may be: allocating ahead can need it.
  int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    ok = false;
  }
  ok = ok && Reserve(fd, st.st_size, text.size());
  ok = ok && WriteAll(fd, text.data(), text.size());
  ok = ok && ftruncate(fd, off_t(text.size())) == 0;
  return Finish(fd, ok);
}

}  // namespace

bool store_whole_file(const std::string& path, const std::string& text) {
  std::string target = path;
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) return WriteToDevice(target, text);
  if (!FitsSizeLimit(text.size())) return false;

  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + "." + base + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return exists && OverwriteInPlace(target, text);
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 || errno == EPERM;
  ok = ok && WriteAll(fd, text.data(), text.size());
  ok = Finish(fd, ok);
  ok = ok && std::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
  }
  return ok;
}

bool dos_store_whole(const std::string& name, const std::string& text) {
  return store_whole_file(dos_resolve_path(name), text);
}
