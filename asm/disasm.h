// c167asm: machine code back to assembly text.
//
// Each instruction's row of the instruction table (chip/instructions.def)
// gives its mnemonic and where its operands are. A line is kept as an
// instruction only when the assembler reads it back to the same bytes;
// anything else (bytes that decode to nothing, a form the assembler writes
// shorter, data between code) becomes a DW or DB line.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "asm/encode.h"

namespace c167sim {

// One line of a disassembly.
struct DisasmLine {
  uint32_t addr = 0;
  std::vector<uint8_t> bytes;
  std::string text;     // "mov\tR1, R2" or "DW\t0ABCDh": no TAB in front, no comment
  std::string decoded;  // for a data line, the instruction the bytes decode to, or ""
  bool data = false;
};

// The instruction at `addr` of a memory image (physical address -> byte),
// read with the prefix state `ext` that the lines before it left; moves
// `ext` past it.
DisasmLine DisassembleAt(const std::map<uint32_t, uint8_t>& image, uint32_t addr, ExtState& ext);

// The whole image: an org line at the start of each run of bytes, then one
// line per instruction or data unit, the address and bytes in a comment:
//   <TAB>mov<TAB>R1, R2<TAB>; 000200h  F0 12
// The text assembles to the same image.
std::string Disassemble(const std::map<uint32_t, uint8_t>& image);

}  // namespace c167sim
