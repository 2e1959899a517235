// The image: read, checked against the board, cut into blocks.
#include "c167flash/image.h"

#include <cstdio>

#include "asm/files.h"
#include "asm/hex.h"

namespace c167flash {
namespace {

// The Am29F400BB's sectors (bottom boot): 16, 8, 8, 32 KB, then 7 x 64 KB.
constexpr uint32_t kSectorStarts[] = {0x00000, 0x04000, 0x06000, 0x08000, 0x10000, 0x20000,
                                      0x30000, 0x40000, 0x50000, 0x60000, 0x70000, kTop};
constexpr int kGapWords = 8;  // a gap this short is sent filled

std::string Hex5(uint32_t a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05Xh", unsigned(a));
  return buf;
}

bool Holds(uint32_t a) { return a < kTop && (a < kInternal || a >= kInternalEnd); }

}  // namespace

bool ImageRead(const std::string& path, std::map<uint32_t, uint8_t>& bytes, std::string& err) {
  std::string text;
  if (!c167sim::ReadRegularFile(path, text, err) || !c167sim::ReadHex(text, bytes, err)) {
    err = path + ": " + err;
    return false;
  }
  if (bytes.empty()) {
    err = path + ": the image holds no bytes";
    return false;
  }
  for (auto it = bytes.begin(); it != bytes.end(); ++it) {
    if (Holds(it->first)) continue;
    uint32_t last = it->first;
    // The message covers the refused entries up to the next one the board holds, even when the
    // file has gaps between them.
    for (auto j = it; j != bytes.end() && !Holds(j->first); ++j) last = j->first;
    err = path + ": bytes at " + Hex5(it->first) + (last != it->first ? ".." + Hex5(last) : "") +
          ", which the board cannot hold (it has 00000h..7FFFFh, but for the chip's own 0E000h..0FFFFh)";
    return false;
  }
  return true;
}

std::vector<Block> ImageBlocks(const std::map<uint32_t, uint8_t>& bytes, uint8_t fill) {
  std::vector<Block> out;
  uint32_t next = 0;  // the word after the last block's end
  for (auto it = bytes.begin(); it != bytes.end();) {
    const uint32_t w = it->first & ~1u;
    // After a closed block next is UINT32_MAX, so w >= next fails and a new block starts. The size
    // test leaves room for the filled gap and this word. With bytes at 0 to 3 and one at 10h, next
    // is 4 and the gap 12 bytes, within the 16 allowed: six fill words go in and the block grows
    // to nine words.
    const bool joins = !out.empty() && w >= next && w - next <= 2 * kGapWords &&
                       (w >> 16) == (out.back().addr >> 16) &&
                       out.back().words.size() + (w - next) / 2 < size_t(kBlockWords);
    if (joins) {
      for (; next < w; next += 2) out.back().words.push_back(uint16_t(fill | fill << 8));
    } else {
      out.push_back({w, {}});
    }
    Block& b = out.back();
    auto lo = bytes.find(w), hi = bytes.find(w + 1);
    // The even address gives the low byte: a lone 12h at 1001h with fill 0FFh becomes the word
    // 12FFh.
    b.words.push_back(uint16_t((lo != bytes.end() ? lo->second : fill) |
                               (hi != bytes.end() ? hi->second : fill) << 8));
    // Both bytes of the word are done, so the iterator also passes the odd one when the image has
    // it.
    next = w + 2;
    while (it != bytes.end() && it->first < next) ++it;
    // A full block, or one at a segment's end, is closed.
    if (b.words.size() == size_t(kBlockWords) || (next & 0xFFFF) == 0) next = UINT32_MAX;
  }
  return out;
}

std::vector<Sector> AllSectors() {
  std::vector<Sector> s;
  // Each start's neighbour is its sector's end, with kTop closing the last, so twelve entries give
  // eleven sectors.
  for (size_t k = 0; k + 1 < std::size(kSectorStarts); ++k) s.push_back({kSectorStarts[k], kSectorStarts[k + 1]});
  return s;
}

// Tests half-open ranges for overlap: 16 words at 3FF0h end at 4010h and so take the first two
// sectors. The break keeps a sector from being listed once per block.
std::vector<Sector> SectorsUsed(const std::vector<Block>& blocks) {
  std::vector<Sector> used;
  for (const Sector& s : AllSectors())
    for (const Block& b : blocks)
      if (b.addr < s.end && b.addr + 2 * b.words.size() > s.start) {
        used.push_back(s);
        break;
      }
  return used;
}

uint16_t BlockSum(const Block& b) {
  uint16_t sum = 0;
  // A full block of 256 bytes at 0FFh sums to 65280, which 16 bits still hold.
  for (uint16_t w : b.words) sum = uint16_t(sum + (w & 0xFF) + (w >> 8));
  return sum;
}

}  // namespace c167flash
