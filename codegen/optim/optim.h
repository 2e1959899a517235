// The optimiser of -op3 (part of RUKG). The generator holds the code of the
// procedures and the main body back (RUKS::HoldOut): each line it writes
// from then on is kept here as a record (an instruction's mnemonic, its
// operands and its comment; a label; a comment; a VERBATIM line, the only
// kind kept as text alone), and at the module's end the passes rewrite the
// records and give the text back. Every rewrite keeps what the program
// computes: labels, calls, page overrides and VERBATIM lines end what a pass
// knows about the registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// Holding the code back: a new hold starts with no record.
void HoldStart();
// The records, each taken with the text the line shows (line, without its
// CR LF). An instruction: its mnemonic and operands as the line shows
// them, its comment from line[tailAt] on (with the tabs in front of it).
void HoldIns(std::string line, std::string_view mn, std::initializer_list<std::string_view> ops, size_t tailAt);
// A label: its name is the line's first nameLen characters.
void HoldLabel(std::string line, size_t nameLen);
// A comment or a blank line.
void HoldNote(std::string line);
// A line no pass touches (VERBATIM code and anything else).
void HoldFixed(std::string line);
// The lines from here are a VERBATIM block (on) or no longer (off): the
// scanner's comments among them stand as they are too.
void HoldVerbatim(bool on);

// The held code, optimised, as text (each line ending in CR LF); the
// records are used up. VERBATIM lines in the code set facts.asyncMemory.
std::string OptimiseHeld(ModuleFacts& facts);
// The same for code given as text (read into records first).
std::string Optimise(std::string_view code, ModuleFacts& facts);
// The held code as it was written, the records used up (a module with
// errors, a text cut short).
std::string HeldText();
// A text cut short while the code was held back: the code written so far
// goes into the output after what stands there, and the files are kept
// as the early end leaves them (RUKS::KeepWritten).
void ReleaseHeld();

// Does an instruction of the code Optimise gave back last, or one of its
// VERBATIM lines, name `name` (a routine it calls)?
bool CodeNames(std::string_view name);

}  // namespace RUKG
