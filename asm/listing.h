// c167asm: the assembler's listing and plain binary image.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "asm/program.h"

namespace c167sim {

// Every source line read (included files too) with the address it was
// read at and the bytes it placed, under a header naming `source`.
std::string WriteListing(const Program& p, const std::string& source);

// The bytes from the lowest address placed to the highest, gaps filled with
// 0FFh (erased flash). Empty when nothing was placed.
std::string BinaryImage(const std::map<uint32_t, uint8_t>& bytes);

}  // namespace c167sim
