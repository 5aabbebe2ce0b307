// Opening a file for one of the program's readers: only a regular file, and
// no more of it than any real 8051 file could need, so that a device or a
// pipe that never ends cannot hold the program.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos.h"

namespace {

// A stream over an open file that ends after kMaxReadBytes.
struct Capped {
  FILE* file;
  long left;
};

ssize_t CappedRead(void* cookie, char* buf, size_t size) {
  Capped* c = static_cast<Capped*>(cookie);
  size_t n = std::fread(buf, 1, std::min(size, size_t(c->left)), c->file);
  c->left -= long(n);
  return n == 0 && std::ferror(c->file) ? -1 : ssize_t(n);
}

int CappedClose(void* cookie) {
  Capped* c = static_cast<Capped*>(cookie);
  int rc = std::fclose(c->file);
  delete c;
  return rc;
}

}  // namespace

FILE* dos_open_for_reading(const char* name, ReadRefusal* why) {
  *why = ReadRefusal::kMissing;
  FILE* f = dos_fopen(name, "rb");
  if (!f) {
    // Said as it is: a directory (also one that may not be read), or a
    // file that the permissions keep from us; anything else is not found.
    const int err = errno;
    struct stat st;
    if (err == EISDIR || (err == EACCES && stat(dos_resolve_path(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      *why = ReadRefusal::kDirectory;
    else if (err == EACCES || err == EPERM)
      *why = ReadRefusal::kDenied;
    return nullptr;
  }
  struct stat st;
  const bool stated = fstat(fileno(f), &st) == 0;
  if (!stated || S_ISDIR(st.st_mode)) {
    if (stated) *why = ReadRefusal::kDirectory;
    std::fclose(f);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxReadBytes) {
    *why = S_ISREG(st.st_mode) ? ReadRefusal::kTooLarge : ReadRefusal::kNotAFile;
    std::fclose(f);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);  // the capped stream does the buffering
  Capped* c = new Capped{f, kMaxReadBytes};
  FILE* capped = fopencookie(c, "rb", {CappedRead, nullptr, nullptr, CappedClose});
  if (!capped) {
    std::fclose(f);
    delete c;
    return nullptr;
  }
  *why = ReadRefusal::kNone;
  return capped;
}

std::string read_refusal_text(ReadRefusal why) {
  switch (why) {
    case ReadRefusal::kNone: return "";
    case ReadRefusal::kMissing: return "is not found";
    case ReadRefusal::kDirectory: return "is a directory";
    case ReadRefusal::kDenied: return "may not be read (permission denied)";
    case ReadRefusal::kNotAFile: return "is not a regular file";
    case ReadRefusal::kTooLarge: return "is larger than " + std::to_string(kMaxReadMegabytes) + " MB";
  }
  return "";
}
