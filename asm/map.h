// c167asm: the map of a program (asm/map.cpp): where the bytes of the image
// go (procedures, runtime routines, strings, vectors) and what the RAM
// holds (variables, software stack, register banks, system stack).
#pragma once
#include <string>

#include "asm/program.h"

namespace c167sim {

// The map of `p`, read from `source`, in the line format of man/c167asm.1.
std::string WriteMap(const Program& p, const std::string& source);

}  // namespace c167sim
