/*
 * Wraps the POSIX file calls: reading goes through one descriptor that is opened, checked and then
 * read to its end, while the questions about names use stat, which follows a symbolic link, or
 * lstat, which does not.
 */
#include "asm/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace c167sim {

bool ReadRegularFile(const std::string& path, std::string& text, std::string& err) {
  text.clear();
  // Not blocking: opening a pipe with no writer would wait for one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = "cannot open";
    return false;
  }
  // Zeroed, so that a failed fstat ends in "not a regular file".
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the file read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool dir = S_ISDIR(st.st_mode);
    close(fd);
    err = dir ? "a directory, not a file" : "not a regular file";
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      err = "cannot read";
      return false;
    }
    text.append(buf, size_t(n));
  }
  close(fd);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool MayReplace(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace c167sim
