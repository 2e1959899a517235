// c167asm and c167sim: reading input files and telling files apart.
#pragma once
#include <string>

namespace c167sim {

// Reads a regular file whole. False with `err` set otherwise ("cannot
// open", "a directory, not a file", "not a regular file", "cannot read"): a
// directory, a device or a pipe would read as empty or without end.
bool ReadRegularFile(const std::string& path, std::string& text, std::string& err);

// True when both names lead to one file (the same device and inode); false
// when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// True when `path` names nothing (a symbolic link counts as something) or a
// regular file: an output may be written there by renaming over it.
bool MayReplace(const std::string& path);

// True when `path` itself is a regular file (not a link to one).
bool IsRegularFile(const std::string& path);

}  // namespace c167sim
