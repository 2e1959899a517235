// Where an INSERT file is looked for once it is neither in the working
// directory nor beside the module: the folders of RUKC_LIB, the library
// installed with the running rukc, the library of the source tree it was
// built from.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scanner/reader.h"

namespace RUKS {

namespace {

// The folder above the one of the running executable, ending in "/" (for
// <prefix>/bin/rukc that is <prefix>/); "" when it cannot be told.
std::string ExecutablePrefix() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');  // the executable's folder ends here
  if (slash == std::string::npos || slash == 0) return "";
  const size_t above = path.rfind('/', slash - 1);
  return above == std::string::npos ? "" : path.substr(0, above + 1);
}

void AddFolder(std::vector<std::string>& folders, const std::string& dir) {
  if (dir.empty()) return;
  folders.push_back(dir.back() == '/' ? dir : dir + "/");
}

}  // namespace

std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("RUKC_LIB")) {
    const std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      AddFolder(folders, list.substr(start, colon - start));  // an empty entry names nothing
      start = colon + 1;
    }
  }
  // An installed rukc lives in <prefix>/bin, its library in <prefix>/share/rukc/lib.
  const std::string prefix = ExecutablePrefix();
  if (!prefix.empty()) AddFolder(folders, prefix + "share/rukc/lib");
#ifdef RUKC_SOURCE_LIB
  AddFolder(folders, RUKC_SOURCE_LIB);  // a build that was never installed
#endif
  return folders;
}

}  // namespace RUKS
