// The debug information of a program (docs/debuginfo.md): built from the
// ";@" marks that rukc -db1 writes into the assembly text, written by
// c167asm as NAME.dbg beside the HEX file, read back by c167sim.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "asm/program.h"

namespace c167sim {

// A variable, parameter, constant or SFR alias.
//   kind     where                                        type
//   param    "frame D", "reg Rn", "ref frame D", "ref reg Rn"   type text
//   var      as param
//   global   the module address (hexadecimal, 0E000h)     type text
//   const    the value (decimal)                          type text
//   sfr      the register's name                          -
struct DebugVar {
  std::string kind, name, where, type;
};

struct DebugProc {
  std::string name, kind;  // kind: frame, register, interrupt, main
  uint32_t start = 0, end = 0;  // code from start up to (not including) end
  std::vector<DebugVar> vars;
};

// Code from addr on belongs to this line of files[file] (file -1: to none).
struct DebugLine {
  uint32_t addr = 0;
  int file = -1;
  int line = 0;
};

// From `from` up to `to`, the variable whose operand is `word` (a module
// address or a frame slot [R0+#d]) is in register reg (what "inreg"), or
// nowhere a debugger can read it (what "unavail").
struct DebugRange {
  std::string what, word, reg;
  uint32_t from = 0, to = 0;
};

struct DebugInfo {
  bool present = false;
  uint32_t cp = 0xF600, sp = 0xFE00;  // the first register bank, the stack's top
  std::vector<std::string> files;
  std::vector<DebugVar> module;       // globals, constants, SFR aliases
  std::vector<DebugProc> procs;
  std::vector<DebugLine> lines;       // in address order
  std::vector<std::pair<uint32_t, uint32_t>> calls;  // call instruction, return address
  std::vector<DebugRange> ranges;
};

// The information of the marks in the program's source lines; not present
// when the source has no ";@debug" mark.
DebugInfo DebugFromMarks(const Program& p);
// The text of NAME.dbg, and back; a faulty text gives an error text.
std::string WriteDebug(const DebugInfo& d);
DebugInfo ReadDebug(const std::string& text, std::string& error);

// The line entry that covers addr, or none (also for code of no source line).
const DebugLine* LineAt(const DebugInfo& d, uint32_t addr);
const DebugProc* ProcAt(const DebugInfo& d, uint32_t addr);
// "Fact.mod:12", or "" where no line covers addr.
std::string SourceAt(const DebugInfo& d, uint32_t addr);

}  // namespace c167sim
