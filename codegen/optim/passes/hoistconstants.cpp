// Constants a loop's first lines load into a register that nothing else
// in the loop writes: loaded once, in front of the loop's head.
#include <map>
#include <set>
#include <vector>

#include "codegen/optim/loops.h"

namespace RUKG {

bool HoistConstants(Code& code) {
  const LabelMap& at = LabelAt(code);
  const Refs refs = LabelRefs(code);
  std::map<size_t, std::vector<CodeLine>> loads;  // line -> lines behind it
  bool any = false;
  // No code reads the register from another bank in the middle of a loop,
  // so any procedure will do.
  for (const Proc& p : Procs(code, false)) {
    for (const Loop& loop : Loops(code, at, refs, p)) {
      if (!FlagsUnread(code, loop.head - 1, at)) continue;
      // Constants the body's first lines load into a register that nothing
      // else in the loop writes: loaded once, in front of the head.
      std::set<int> seen;
      for (size_t i = NextReal(code, loop.head + 1); i < loop.back; i = NextReal(code, i + 1)) {
        CodeLine& l = code[i];
        if (l.kind != Ins || !JumpTarget(l).empty()) break;
        long v = 0;
        const int rc = l.ops.size() == 2 ? RegOf(l.ops[0]) : -1;
        if (l.mn == "mov" && rc > 0 && ImmNumber(l.ops[1], v) && !seen.count(rc) && OnlyWriter(code, loop, i, rc) &&
            FlagsUnread(code, i, at)) {
          loads[loop.head - 1].push_back(Move(l.ops[0], l.ops[1]));
          l.gone = true;
          any = true;
          continue;
        }
        for (const Operand& op : l.ops)
          for (int r = 0; r < 16; ++r)
            if (Mentions(op, r)) seen.insert(r);
      }
    }
  }
  if (!loads.empty()) Insert(code, {}, loads);
  return any;
}

}  // namespace RUKG
