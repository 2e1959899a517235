/*
 * Turns a map of address to byte into Intel HEX text and back. WriteHex walks the map in address
 * order and has Record format each run of bytes with its checksum. ReadHex splits the text into
 * lines, has Decode turn each into bytes, checks them and stores the data relative to the base set
 * by the last address record. On a failure, the bytes of the records before it stay in the map.
 */
#include "asm/hex.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace c167sim {
namespace {

void Record(std::string& out, int type, uint16_t addr, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> rec = {uint8_t(data.size()), uint8_t(addr >> 8), uint8_t(addr),
                              uint8_t(type)};
  rec.insert(rec.end(), data.begin(), data.end());
  unsigned sum = 0;
  char buf[4];
  out += ':';
  for (uint8_t b : rec) {
    sum += b;
    std::snprintf(buf, sizeof buf, "%02X", unsigned(b));
    out += buf;
  }
  // The two's complement of the sum, so that all bytes of the record add up to 0 modulo 256: the
  // end record 00 00 00 01 gets FF. The outer mask turns 100h into 00 when the sum is already 0.
  std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  out += buf;
  out += "\r\n";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of one record line (":" stripped), or false.
bool Decode(const std::string& s, std::vector<uint8_t>& rec) {
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    rec.push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

}  // namespace

std::string WriteHex(const std::map<uint32_t, uint8_t>& bytes) {
  std::string out;
  uint32_t upper = 0;
  auto it = bytes.begin();
  while (it != bytes.end()) {
    uint32_t start = it->first;
    if ((start >> 16) != upper) {
      upper = start >> 16;
      Record(out, 4, 0, {uint8_t(upper >> 8), uint8_t(upper)});
    }
    std::vector<uint8_t> data;
    uint32_t next = start;
    // The first byte passes all the tests, so each round takes at least one. A long run from
    // 0FFFAh gives 6 bytes, then stops for a new address record.
    while (it != bytes.end() && it->first == next && data.size() < 16 &&
           (next >> 16) == upper) {
      data.push_back(it->second);
      ++it;
      ++next;
    }
    Record(out, 0, uint16_t(start), data);
  }
  Record(out, 1, 0, {});
  return out;
}

bool ReadHex(const std::string& text, std::map<uint32_t, uint8_t>& bytes, std::string& err) {
  std::istringstream in(text);
  std::string line;
  uint32_t base = 0;
  int n = 0;
  auto fail = [&](const std::string& msg) {
    err = "line " + std::to_string(n) + ": " + msg;
    return false;
  };
  while (std::getline(in, line)) {
    ++n;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    if (line.empty()) continue;
    std::vector<uint8_t> rec;
    if (line[0] != ':') return fail("a record starts with ':'");
    // The shortest record has 5 bytes: length, two of address, type and checksum.
    if (!Decode(line.substr(1), rec) || rec.size() < 5) return fail("bad record");
    if (rec.size() != size_t(rec[0]) + 5) return fail("record length does not match");
    unsigned sum = 0;
    for (uint8_t b : rec) sum += b;
    if (sum & 0xFF) return fail("checksum error");
    uint16_t addr = uint16_t(rec[1] << 8 | rec[2]);
    int type = rec[3];
    const uint8_t* data = rec.data() + 4;
    size_t len = rec[0];
    switch (type) {
      case 0:
        // The chip addresses 16 MB; a byte above would be lost or land
        // somewhere else.
        if (uint64_t(base) + addr + len > 0x1000000) return fail("address beyond the 16 MB address space");
        for (size_t i = 0; i < len; ++i) bytes[base + addr + uint32_t(i)] = data[i];
        break;
      // Lines after the end record are not read.
      case 1: return true;
      case 2: case 4:
        if (len != 2) return fail("bad address record");
        // Both 1000h in type 02 and 0001h in type 04 give base 10000h.
        base = uint32_t(data[0] << 8 | data[1]) << (type == 2 ? 4 : 16);
        break;
      case 3: case 5: break;
      default: return fail("unknown record type " + std::to_string(type));
    }
  }
  return fail("no end record");
}

}  // namespace c167sim
