// DOS-style file names on Linux: wildcards, the case-insensitive look-up of
// existing files, opening without waiting, and the DIR listing.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"

// ---- DOS-style names ---------------------------------------------------

namespace {
// Each '*' is remembered in `star` and first taken as empty; on a later mismatch it swallows one
// more character and matching resumes behind it. Remembering the latest '*' is enough. With "*.c"
// and "a.b.c", the first '.' matches, 'c' fails against 'b', and the star grows until it covers
// "a.b".
bool glob_nocase(const char* p, const char* s) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p == '?' ||
               (*p && std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*s)))) {
      ++p;
      ++s;
    } else if (star) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up here, so a pattern character still left means that the name was too short.
  return *p == 0;
}

// The entry of `dir` whose name equals `name` without regard to case, when
// there is exactly one.
bool unique_nocase_entry(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  int hits = 0;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      // *found is set at the first hit, so it holds a name even when a second hit makes the result
      // false; look at the result first.
      if (++hits == 1) *found = e->d_name;
    }
  }
  closedir(d);
  return hits == 1;
}

// Uses lstat, not stat: a symbolic link whose target is gone still counts as an existing name and
// is kept as written.
bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}
}  // namespace

bool dos_wildcard_match(const char* pattern, const char* name) {
  std::string p = pattern;
  if (p.find('.') == std::string::npos) p += ".*";
  if (glob_nocase(p.c_str(), name)) return true;
  // The dot in ".*" would have to be present in the name, so the stem gets a second try: "README"
  // becomes "README.*", which fails on README, and then the stem "README" matches.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0) {
    std::string stem = p.substr(0, p.size() - 2);
    if (glob_nocase(stem.c_str(), name)) return true;
  }
  return false;
}

// Rebuilds the path in `out` part by part, so that each look-up runs in the directory resolved so
// far. With src/main.asm on disk, "SRC\MAIN.ASM" first gives "src/" and then "src/main.asm".
// Backslashes come back as slashes even when nothing is found.
std::string dos_resolve_path(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || exists(path)) return path;
  std::string out;
  size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  bool lost = false;  // a part was not found: keep the rest as written
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    std::string candidate = out + part;
    // A part that exists exactly as written wins over names in another case. After the first part
    // that is not found there is no directory to search, so `lost` stops the look-ups.
    if (!part.empty() && !lost && !exists(candidate)) {
      std::string found;
      if (unique_nocase_entry(out.empty() ? "." : out, part, &found))
        candidate = out + found;
      else
        lost = true;
    }
    out = candidate;
    if (slash < path.size()) out += '/';
    i = slash + 1;
  }
  return out;
}

FILE* fopen_nowait(const char* path, const char* mode) {
  int flags;
  const int rw = std::strchr(mode, '+') ? O_RDWR : 0;
  switch (mode[0]) {
    case 'r': flags = rw ? rw : O_RDONLY; break;
    case 'w': flags = (rw ? rw : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (rw ? rw : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  // O_NONBLOCK keeps the opening of a pipe from waiting for its other end; O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // Non-blocking mode was wanted for the opening alone; left on, later reads and writes could fail
  // with EAGAIN instead of waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, mode);
  if (!f) {
    // close may change errno, and the caller needs the reason why fdopen failed.
    int saved = errno;
    close(fd);
    errno = saved;
  }
  return f;
}

FILE* dos_fopen(const char* name, const char* mode) {
  if (!name || !*name || !mode) {
    errno = ENOENT;
    return nullptr;
  }
  return fopen_nowait(dos_resolve_path(name).c_str(), mode);
}

// ---- DIR ---------------------------------------------------------------

bool dos_is_dir_line(const char* line, std::string* args) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (strncasecmp(p, "DIR", 3) != 0) return false;
  // The match above means three characters are there, so p[3] is at worst the terminating NUL. The
  // test rejects a longer word such as "DIRECT" and lets "DIR/W" through, whose arguments are then
  // "/W".
  char after = p[3];
  if (after != 0 && after != ' ' && after != '\t' && after != '/' && after != '\\' && after != '\r' &&
      after != '\n')
    return false;
  if (args) *args = p + 3;
  return true;
}

namespace {
struct Entry {
  std::string name;
  bool is_dir;
  long long size;
  time_t mtime;
};

std::string format_entry(const Entry& e) {
  char when[32] = "";
  tm lt{};
  localtime_r(&e.mtime, &lt);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &lt);
  char line[400];
  if (e.is_dir)
    std::snprintf(line, sizeof line, "%-30s %12s  %s\n", e.name.c_str(), "<DIR>", when);
  else
    std::snprintf(line, sizeof line, "%-30s %12lld  %s\n", e.name.c_str(), e.size, when);
  return line;
}

std::string list_dir(const std::string& dir, const std::string& pattern) {
  std::string shown = dir;
  char cwd[4096];
  if (dir == "." && getcwd(cwd, sizeof cwd)) shown = cwd;
  std::string out = "\n Directory of " + shown + "\n\n";
  DIR* d = opendir(dir.c_str());
  if (!d) return out + "Path not found: " + std::strerror(errno) + "\n";
  std::vector<Entry> entries;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (!dos_wildcard_match(pattern.c_str(), e->d_name)) continue;
    struct stat st;
    std::string full = dir + "/" + e->d_name;
    // stat follows links: a link to a directory is listed as <DIR>, and one whose target is gone
    // is left out.
    if (stat(full.c_str(), &st) != 0) continue;
    entries.push_back({e->d_name, S_ISDIR(st.st_mode), (long long)st.st_size, st.st_mtime});
  }
  closedir(d);
  if (entries.empty()) return out + "File not found\n";
  // readdir promises no order, so the entries are sorted by name without regard to case.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
  long long files = 0, bytes = 0, dirs = 0;
  for (const Entry& e : entries) {
    out += format_entry(e);
    if (e.is_dir) {
      ++dirs;
    } else {
      ++files;
      bytes += e.size;
    }
  }
  char total[160];
  std::snprintf(total, sizeof total, "%9lld file(s) %14lld bytes\n%9lld dir(s)\n", files, bytes, dirs);
  return out + total;
}
}  // namespace

std::string dos_dir_listing(const std::string& args) {
  std::vector<std::string> filespecs;
  size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && (args[i] == ' ' || args[i] == '\t' || args[i] == '\r' || args[i] == '\n')) ++i;
    size_t j = i;
    while (j < args.size() && args[j] != ' ' && args[j] != '\t' && args[j] != '\r' && args[j] != '\n') ++j;
    if (j > i) {
      std::string tok = args.substr(i, j - i);
      // Switches (/W, /P, DIR/W) change nothing here.
      while (tok.size() >= 2 && tok[0] == '/' && std::isalpha(static_cast<unsigned char>(tok[1])) &&
             (tok.size() == 2 || tok[2] == '/')) {
        // Takes one switch off the front per round: "/W/P" becomes "/P" and then nothing. "/home"
        // stays whole, because its third character is not a slash.
        tok.erase(0, 2);
      }
      if (!tok.empty()) filespecs.push_back(tok);
    }
    i = j;
  }
  if (filespecs.empty()) filespecs.push_back("*");
  std::string out;
  for (std::string filespec : filespecs) {
    std::replace(filespec.begin(), filespec.end(), '\\', '/');
    std::string resolved = dos_resolve_path(filespec);
    struct stat st;
    std::string dir = ".", pattern = filespec;
    if (stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      dir = resolved;
      pattern.assign(1, '*');
    } else {
      size_t slash = filespec.rfind('/');
      if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : dos_resolve_path(filespec.substr(0, slash));
        pattern = filespec.substr(slash + 1);
        if (pattern.empty()) pattern.assign(1, '*');
      }
    }
    out += list_dir(dir, pattern);
  }
  return out;
}
