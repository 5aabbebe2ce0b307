// DOS-style file names on Linux: wildcards, case-insensitive look-up, the
// DIR listing, and opening and storing the files of the readers and writers.
#pragma once

#include <cstdio>
#include <string>

// Opens a file as fopen would, but never waits in the opening: a named pipe
// or a device opens at once (for writing, a pipe that nobody reads is
// refused with ENXIO) and is then read or written as usual. The stream is
// not passed on to programs started later.
FILE* fopen_nowait(const char* path, const char* mode);

// Opens a file by a DOS-style name: an existing file is found whatever the
// case of its name on disk; a new file is created with the name as given.
// Opened as fopen_nowait opens.
FILE* dos_fopen(const char* name, const char* mode);

// DOS wildcard match without regard to case: '*' any run of characters, '?'
// one character; "NAME.*" also matches NAME without an extension, and a
// pattern without a dot matches as NAME would with ".*" added ("*.*" and
// "*" match every name).
bool dos_wildcard_match(const char* pattern, const char* name);

// The path under which an existing file of this DOS-style name is found:
// each part of the path that does not exist as written is looked up without
// regard to case (a unique match in its directory). Parts that are not
// found are kept as written.
std::string dos_resolve_path(const std::string& name);

// The text DIR shows for the arguments after the word DIR: per directory a
// header, one line per entry (name, size or <DIR>, date and time) and a
// total; switches such as /W are accepted and ignored.
std::string dos_dir_listing(const std::string& args);

// True when the line is a DIR command (its first word is DIR, also as in
// DIR/W), and then *args is what follows the word.
bool dos_is_dir_line(const char* line, std::string* args);

// Stores `text` as the file `name` (an existing file is found whatever the
// case of its name) so that a write that fails half way, a full disk or a
// file size limit for instance, leaves the file that was there as it was:
// the text goes to a temporary file beside it, renamed over it once
// complete. Through a symbolic link the file it names is replaced; a device
// or a named pipe is written in place (a pipe that nobody reads is refused,
// not waited on); an existing file in a directory where no temporary file
// can be made is overwritten in place once the room for the whole text is
// reserved; a directory is refused. False, with errno set, when the text
// could not be stored whole.
bool dos_store_whole(const std::string& name, const std::string& text);
// The same for a path taken as written.
bool store_whole_file(const std::string& path, const std::string& text);

// The most that the program's readers (HEX files, font text files,
// environment files) take from one file: 16 MB, far beyond any real 8051
// file (all 64 KB of an 8051's code as Intel HEX is about 180 KB).
constexpr long kMaxReadMegabytes = 16;
constexpr long kMaxReadBytes = kMaxReadMegabytes << 20;

// Why a file could not be opened for reading.
enum class ReadRefusal {
  kNone,
  kMissing,     // no such file
  kDirectory,   // a directory of that name
  kDenied,      // the file (or a directory on its path) may not be read
  kNotAFile,    // a device, a named pipe or a socket
  kTooLarge,    // more than kMaxReadBytes
};

// Opens an existing file of this DOS-style name for one of the readers,
// without waiting on a named pipe or a device. Only a regular file of at
// most kMaxReadBytes is opened, and its stream ends after kMaxReadBytes
// whatever the file does meanwhile; otherwise null, and *why says why.
FILE* dos_open_for_reading(const char* name, ReadRefusal* why);

// The refusal as the end of a message after "it ": "is not a regular
// file", "is a directory", ...
std::string read_refusal_text(ReadRefusal why);
