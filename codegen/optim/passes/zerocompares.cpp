// cmp Rn, #0 right after an instruction that computed Rn: that instruction
// has set Z (and N) by the value already. The compare goes when the jump
// behind it tests only Z and no path reads C or V before they are set again.
// Also: xor Rn, #a / cmp Rn, #b tests Rn against a XOR b (a NOT of a
// BOOLEAN tested at once), where Rn is read nowhere behind.
#include <map>
#include <string>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool ComputesInto(const CodeLine& l, const Operand& reg) {
  return l.kind == Ins && !l.gone && !l.frozen && !l.ops.empty() && l.ops[0] == reg && WordResultInFirst(l.mn);
}

}  // namespace

bool ZeroCompares(Code& code) {
  const LabelMap& at = LabelAt(code);
  bool any = false;
  size_t prev = code.size();  // the instruction before, in the same block
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if (l.kind != Ins) {
      prev = code.size();
      continue;
    }
    long a = 0, b = 0;
    if (l.mn == "cmp" && l.ops.size() == 2 && !l.frozen && prev < code.size() && code[prev].mn == "xor" &&
        !code[prev].frozen && code[prev].ops.size() == 2 && code[prev].ops[0] == l.ops[0] && RegOf(l.ops[0]) >= 0 &&
        ImmNumber(code[prev].ops[1], a) && ImmNumber(l.ops[1], b) && FlagsZeroOnly(code, i, at) &&
        RegDeadOnPaths(code, i, RegOf(l.ops[0]), at)) {
      // Equal after the xor exactly where equal to a XOR b before it.
      code[prev].gone = true;
      SetIns(l, "cmp", {l.ops[0], ImmOp(a ^ b)});
      any = true;
    }
    const bool zeroCmp = l.mn == "cmp" && l.ops.size() == 2 && l.ops[1] == "#0" && RegOf(l.ops[0]) >= 0 &&
                         !l.frozen;
    if (zeroCmp && prev < code.size() && ComputesInto(code[prev], l.ops[0])) {
      size_t j = NextReal(code, i + 1);
      if (j < code.size() && IsCondJump(code[j]) && code[j].mn == "jmp" && code[j].ops.size() == 2) {
        const std::string& cc = code[j].ops[0].text;
        auto target = at.find(code[j].ops[1].text);
        const bool zOnly = cc == "EQ" || cc == "NE" || cc == "Z" || cc == "NZ";
        if (zOnly && target != at.end() && FlagsDead(code, j, true) && FlagsDead(code, target->second, true)) {
          l.gone = true;
          any = true;
          continue;
        }
      }
    }
    prev = i;
  }
  return any;
}

}  // namespace RUKG
