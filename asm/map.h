// c167asm: the map of a program (asm/map.cpp): where the bytes of the image
// go (procedures, runtime routines, strings, vectors) and what the RAM
// holds (variables, software stack, register banks, system stack).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "asm/program.h"

namespace c167sim {

// The map of `p`, read from `source`, in the line format of man/c167asm.1.
std::string WriteMap(const Program& p, const std::string& source);

// A piece of the image as the map names it: its lowest address, its kind
// (startup, procedure, interrupt, main, strings, runtime, vectors, other)
// and its name ("-" where the source gives none). In address order; the
// simulator's profile names its procedures so.
struct MapPiece {
  uint32_t first = 0;
  std::string kind, name;
};
std::vector<MapPiece> MapPieces(const Program& p);

// The map's listing (asm/maplist.cpp): the module's source lines, each
// followed by the code made for it, when rukc wrote them with -db1 or -sl1
// ("" otherwise). `source` is the .asm; -db1's sources are read beside it.
std::string MapListing(const Program& p, const std::string& source);

}  // namespace c167sim
