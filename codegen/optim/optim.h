// The optimiser of -op3 (part of RUKG). The generator holds the code of the
// procedures and the main body back (RUKS::HoldOut) and hands it here as
// text at the module's end; the passes rewrite the lines and give the text
// back. Every rewrite keeps what the program computes: labels, calls, page
// overrides and VERBATIM lines end what a pass knows about the registers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace RUKG {

// What the module holds that limits the rewrites.
struct ModuleFacts {
  // An interrupt procedure or VERBATIM code may change memory between two
  // instructions: no register is then taken to hold a module variable.
  bool asyncMemory = true;
  // The number of the next label the compiler would give (L and the number
  // with five digits at the least); the optimiser takes its new labels from
  // here and counts on.
  int32_t nextLabel = 1;
  // The code is followed by the endless loop that ends the main body: a
  // path that runs off its end reads no register and no flag.
  bool endLoop = false;
  // -db1: where a variable's value moves into a register or stops being in
  // memory, a note ";@inreg", ";@unavail" or ";@inmem" says so.
  bool notes = false;
};

// The optimised text of code lines (each ending in CR LF). VERBATIM lines
// in the code set facts.asyncMemory.
std::string Optimise(std::string_view code, ModuleFacts& facts);

// Does an instruction of the code Optimise gave back last, or one of its
// VERBATIM lines, name `name` (a routine it calls)?
bool CodeNames(std::string_view name);

}  // namespace RUKG
