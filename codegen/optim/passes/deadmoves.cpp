// A move into a register that nothing reads goes.
#include <map>

#include "codegen/optim/lines.h"

namespace RUKG {

bool DeadMoves(Code& code) {
  const LabelMap& at = LabelAt(code);
  bool any = false;
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& l = code[i];
    if (l.gone || l.kind != Ins || l.frozen || l.mn != "mov" || l.ops.size() != 2) continue;
    const int r = RegOf(l.ops[0]);
    const int from = RegOf(l.ops[1]);
    // A variable's word read for nothing goes too (an SFR read may do more).
    const bool variable = FrameSlot(l.ops[1]) >= 0 || ModuleWord(l.ops[1]);
    if (r < 0 || !(IsImm(l.ops[1]) || from >= 0 || variable)) continue;
    if (RegDeadOnPaths(code, i, r, at) && FlagsUnread(code, i, at)) {
      l.gone = true;
      any = true;
      continue;
    }
    // mov Rx, Ry / mov word, Rx with Rx read nowhere else: the word takes
    // Ry (the flags come from the same value). Likewise cmp Rx, y: compare
    // Ry (the compare sets every flag itself).
    const size_t j = NextReal(code, i + 1);
    if (from < 0 || from == r || j >= code.size()) continue;
    CodeLine& s = code[j];
    if (s.kind == Ins && !s.frozen && s.mn == "cmp" && s.ops.size() == 2 && s.ops[0] == l.ops[0] &&
        !Mentions(s.ops[1], r) && RegDeadOnPaths(code, j, r, at)) {
      s.ops[0] = l.ops[1];
      s.changed = true;
      l.gone = true;
      any = true;
      continue;
    }
    // add x, Rx (and the like) with Rx read nowhere else: add x, Ry.
    if (s.kind == Ins && !s.frozen && s.ops.size() == 2 && s.ops[1] == l.ops[0] && !Mentions(s.ops[0], r) &&
        (s.mn == "add" || s.mn == "sub" || s.mn == "and" || s.mn == "or" || s.mn == "xor" || s.mn == "cmp") &&
        RegDeadOnPaths(code, j, r, at)) {
      s.ops[1] = l.ops[1];
      s.changed = true;
      l.gone = true;
      any = true;
      continue;
    }
    if (s.kind != Ins || s.frozen || s.mn != "mov" || s.ops.size() != 2 || s.ops[1] != l.ops[0] ||
        Mentions(s.ops[0], r) || !RegDeadOnPaths(code, j, r, at))
      continue;
    s.ops[1] = l.ops[1];
    s.changed = true;
    l.gone = true;
    any = true;
  }
  return any;
}

}  // namespace RUKG
