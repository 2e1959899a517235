// c167sim: what the program's information says about its code for the
// profile and the coverage (sim/sources.cpp): which source line each
// address comes from, where those sources are, how its procedures are named.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "asm/debuginfo.h"
#include "asm/program.h"

namespace c167sim {

// The code from `from` up to `to` comes from line `line` of files[file].
struct SourceRange {
  uint32_t from = 0, to = 0;
  int file = 0, line = 0;
};

// With debug information the module's lines (and its INSERT files'),
// without it the lines of the .asm itself; a HEX image without NAME.dbg
// has none.
struct SourceMap {
  std::vector<std::string> names;  // as the information names them
  std::vector<std::string> paths;  // where they were found ("": nowhere)
  std::vector<SourceRange> ranges; // in address order, none empty
};

// programFile: the file run; a source of the debug information is looked
// for beside it, then in the folders where rukc finds INSERT files.
SourceMap BuildSourceMap(const Program& p, const DebugInfo& d, const std::string& programFile);
const SourceRange* RangeAt(const SourceMap& s, uint32_t addr);
// The lines of a text file, without their line ends (none when unreadable).
std::vector<std::string> ReadLines(const std::string& path);

// The procedures' first addresses and names: the debug information's
// procedures, and the pieces the map finds in an .asm (start-up, routines,
// strings, vectors).
std::map<uint32_t, std::string> ProcedureNames(const Program& p, const DebugInfo& d);

}  // namespace c167sim
