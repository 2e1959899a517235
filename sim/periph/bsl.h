// c167sim: the chip's bootstrap loader (--bsl, bsl.cpp), as with P0L.4
// low at a hardware reset, on the live serial line.
#pragma once
#include <cstdint>
#include <string>

#include "sim/cpu/machine.h"

namespace c167sim {

// The identification byte of a --chip name (c166, c167a, c165, c167,
// c167cr); false for another name.
bool BslChipId(const std::string& name, uint8_t& id);
// Waits for the zero byte, measures its baud rate, answers `id`, takes the
// 32 bytes to 0FA40h..0FA5Fh and leaves the machine at 0FA40h in the state
// the loader leaves it in. False when the run has stopped (the input ended
// first).
bool BslLoad(Machine& m, uint8_t id);

}  // namespace c167sim
