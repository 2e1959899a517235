/*
 * Renders an assembled program in two ways: as text, with one row per source line plus extra rows
 * for long data, and as a flat image. Both take the bytes from a map keyed by address; the listing
 * follows the stored order of the source lines.
 */
#include "asm/listing.h"

#include <algorithm>
#include <cstdio>

namespace c167sim {
namespace {

constexpr uint32_t kBytesPerRow = 8;

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// "000200  E6 F1 00 02              ": the address and up to 8 bytes from it.
std::string Row(const Program& p, uint32_t addr, uint32_t n) {
  std::string s = Hex(addr, 6) + " ";
  for (uint32_t i = 0; i < n; ++i) {
    auto it = p.data.find(addr + i);
    // An address with no byte placed prints as 00.
    s += " " + Hex(it == p.data.end() ? 0 : it->second, 2);
  }
  // Padded to 32 columns, so that the line number starts in the same place after a short row.
  s.resize(8 + 3 * kBytesPerRow, ' ');
  return s;
}

}  // namespace

std::string WriteListing(const Program& p, const std::string& source) {
  std::string out = "c167asm listing of " + source + "\n\n";
  out += "Addr    Bytes                    Line  Source\n";
  std::string file = source;
  for (const SourceLine& l : p.lines) {
    if (l.file != file) {
      file = l.file;
      out += std::string(39, ' ') + "---- " + file + "\n";
    }
    char num[16];
    std::snprintf(num, sizeof num, "%5d  ", l.line);
    out += Row(p, l.addr, std::min(l.size, kBytesPerRow)) + num + l.text + "\n";
    // Longer data continues on rows of its own.
    for (uint32_t k = kBytesPerRow; k < l.size; k += kBytesPerRow) {
      std::string row = Row(p, l.addr + k, std::min(l.size - k, kBytesPerRow));
      out += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
    }
  }
  return out;
}

std::string BinaryImage(const std::map<uint32_t, uint8_t>& bytes) {
  if (bytes.empty()) return "";
  uint32_t lo = bytes.begin()->first, hi = bytes.rbegin()->first;
  // Bytes at 200h and 203h give 4 characters, the middle two 0FFh.
  std::string out(size_t(hi - lo + 1), char(0xFF));
  for (const auto& [a, b] : bytes) out[a - lo] = char(b);
  return out;
}

}  // namespace c167sim
