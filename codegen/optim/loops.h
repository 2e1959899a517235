// Inside RUKG, the -op3 optimiser: the procedures of the held-back code
// and the loops the passes can take whole.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/optim/lines.h"

namespace RUKG {

// A procedure: the lines from a label other code can name to the next one.
struct Proc {
  size_t from = 0, to = 0;
  bool ok = true;        // no VERBATIM line, no call in its own bank, no register read through CP
  bool privFrame = true;  // R0 never copied or changed in its own bank
  std::set<int> used;    // registers it names
};

struct Loop {
  size_t head = 0, back = 0;  // the head's label line, the conditional jump back
  std::string exit;           // the label behind the loop the body's exits jump to ("" none)
};

// The lines that name each label (jumps, and anything else naming it).
using Refs = std::map<std::string, std::vector<size_t>>;
Refs LabelRefs(const Code& code);

// The procedures: from each label other code can name to the next; with
// scan, also what they hold (otherwise only where they stand).
std::vector<Proc> Procs(const Code& code, bool scan);
// The loops of procedure p the passes can take, the outer ones first: one
// entry (falling into the head), one way out (behind the jump back), and
// nothing inside that could leave the register bank or change it unseen.
std::vector<Loop> Loops(const Code& code, const std::map<std::string, size_t>& at, const Refs& refs, const Proc& p);
// Does line i hold the only write of register r in the loop (i past the
// loop: is r written nowhere in it)?
bool OnlyWriter(const Code& code, const Loop& loop, size_t i, int r);
// A new line: mov to, from.
CodeLine Move(const Operand& to, const Operand& from);

}  // namespace RUKG
