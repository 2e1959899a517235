// The names of the compiler's own labels: L and the number, with leading
// zeros to five digits. The generator writes them and the optimiser makes
// new ones; both take them from here.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace RUKG {

inline void AppendLabelName(std::string& s, int32_t n) {
  char d[12];
  const char* end = std::to_chars(d, d + sizeof d, n).ptr;
  const size_t len = static_cast<size_t>(end - d);
  s += 'L';
  if (len < 5) s.append(5 - len, '0');
  s.append(d, len);
}

inline std::string LabelName(int32_t n) {
  std::string s;
  AppendLabelName(s, n);
  return s;
}

}  // namespace RUKG
