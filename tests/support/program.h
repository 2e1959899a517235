// The pieces of a complete output program that do not depend on the
// module's own code, as the board and the assembler expect them line for
// line: head and startup code, the endless loop after the main body, the
// serial subroutines and the vector table of the chip.
#pragma once
#include <set>
#include <string>

#include "support/asm.h"

namespace support {

// The head and startup code with every option at its default and no
// Startup.asm in the folder.
Text DefaultHead();

// The endless loop that keeps the CPU from running off the end of the
// main body, at `label`.
Text EndlessLoop(const std::string& label);

// The four serial subroutines. `paged` adds the page-override lines that
// the routines need when DPP3 no longer points at the SFR page, and the
// lines that read a string's byte through its own page (the strings lie in
// the code, which the moved data pages no longer reach); `buffer` is the
// digit buffer's address as the routines load it.
Text SerialRoutines(bool paged, const std::string& buffer);

// A 16-bit address in assembler hex: "0", four upper-case digits, "h".
std::string Hex4(unsigned v);

// Name of vector n of the chip (16 to 71).
std::string VectorName(int n);

// The vector table, from the empty line before "; Vektoren:" to the end:
// the reset entry, the four traps (2, 4, 6, 10) and vectors 16 to 71, with
// a jump for every trap or vector in `used` (an interrupt procedure) and
// the idle lines for the others.
Text VectorTable(const std::set<int>& used);

// The vector table of a module without interrupt procedures.
Text UnusedVectors();

}  // namespace support
