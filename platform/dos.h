// DOS-style file names on Linux: wildcards, case-insensitive look-up and the
// DIR listing.
#pragma once

#include <string>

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
// case of its name) so that a write that fails half way, a full disk for
// instance, leaves the file that was there as it was: the text goes to a
// temporary file beside it, renamed over it once complete. Through a
// symbolic link the file it names is replaced; a device or a pipe is written
// in place, and so is an existing file in a directory where no temporary
// file can be made; a directory is refused. False when the text could not be
// stored whole.
bool dos_store_whole(const std::string& name, const std::string& text);
