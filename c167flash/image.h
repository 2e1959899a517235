// c167flash: the image to load (image.cpp): what the board can hold, the
// blocks it goes in, the flash's sectors it needs.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace c167flash {

// The board: the flash (or the RAM put in its place) from 0 up to kTop,
// but for the chip's own areas at 0E000h..0FFFFh.
constexpr uint32_t kTop = 0x80000, kInternal = 0xE000, kInternalEnd = 0x10000;
constexpr int kBlockWords = 128;

struct Block {
  uint32_t addr;               // even, and the block stays in one 64 KB segment
  std::vector<uint16_t> words;
};

struct Sector {
  uint32_t start, end;  // byte addresses, end excluded
};

// Reads a HEX file; false with `err` (the file, or the first address the
// board cannot hold).
bool ImageRead(const std::string& path, std::map<uint32_t, uint8_t>& bytes, std::string& err);
// The words of the image in blocks; a byte the image leaves out of a word
// is `fill` (0FFh for the flash: programming it changes nothing). Short
// gaps are filled too, so that a block carries more than its header.
std::vector<Block> ImageBlocks(const std::map<uint32_t, uint8_t>& bytes, uint8_t fill);
// The sectors of the Am29F400BB that the blocks touch.
std::vector<Sector> SectorsUsed(const std::vector<Block>& blocks);
std::vector<Sector> AllSectors();
// The sum of a block's bytes, as the loader computes it.
uint16_t BlockSum(const Block& b);

}  // namespace c167flash
