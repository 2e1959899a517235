// A counter stepped by 1 or 2 right before it is compared with a constant:
//     add Rk, #1 / cmp Rk, #c / jmp cc, L   ->   cmpi1 Rk, #c-1 / jmp cc, L
// cmpi1 compares the old value with c-1 and then steps the register, one
// instruction and two bytes less on every pass of a counted loop (cmpi2
// for a step of 2, cmpd1 and cmpd2 for sub). The old value against c-1
// gives the zero flag of the new one against c always; the carry (the
// unsigned orders) only where the new value does not wrap round, which the
// loop's tests show for a loop's own counter. The flags left behind differ,
// so no path may read them.
#include <map>
#include <string>
#include <vector>

#include "codegen/optim/loops.h"

namespace RUKG {

namespace {

// The values the register stepped at line i may hold before the step: the
// range at the head of the loop whose jump back is line j, when the step is
// the register's only change in it.
bool OldRange(const Code& code, const std::map<size_t, Loop>& backs, size_t i, size_t j, int r, long& lo,
              long& hi) {
  auto it = backs.find(j);
  return it != backs.end() && OnlyWriter(code, it->second, i, r) &&
         HeadRange(code, it->second.head, it->second.back, r, lo, hi);
}

}  // namespace

bool CounterCompares(Code& code) {
  const LabelMap& at = LabelAt(code);
  const Refs refs = LabelRefs(code);
  std::map<size_t, Loop> backs;  // jump back -> its loop
  for (const Proc& p : Procs(code, true))
    if (p.ok)
      for (const Loop& loop : Loops(code, at, refs, p)) backs[loop.back] = loop;
  bool any = false;
  std::map<size_t, std::vector<CodeLine>> notes;  // -db1: notes behind lines
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& step = code[i];
    long s = 0, c = 0;
    if (step.gone || step.kind != Ins || step.frozen || !In(step.mn, {"add", "sub"}) || step.ops.size() != 2 ||
        !ImmNumber(step.ops[1], s) || (s != 1 && s != 2))
      continue;
    const int r = RegOf(step.ops[0]);
    const size_t t = NextReal(code, i + 1);
    const size_t j = NextReal(code, t + 1);
    if (r < 0 || j >= code.size()) continue;
    CodeLine& test = code[t];
    const CodeLine& jump = code[j];
    if (test.kind != Ins || test.frozen || test.mn != "cmp" || test.ops.size() != 2 || RegOf(test.ops[0]) != r ||
        !ImmNumber(test.ops[1], c) || jump.kind != Ins || !IsCondJump(jump) || jump.mn != "jmp" ||
        jump.ops.size() != 2)
      continue;
    auto target = at.find(JumpTarget(jump));
    if (target == at.end() || !AllFlagsUnread(code, j, at) || !AllFlagsUnread(code, target->second, at)) continue;
    const long d = step.mn == "add" ? s : -s;  // new = old + d
    const std::string& cc = jump.ops[0].text;
    long bound = c - d;
    if (In(cc, {"EQ", "NE", "Z", "NZ"})) {
      bound &= 0xFFFF;
    } else {
      long lo = 0, hi = 0;
      if (!In(cc, {"ULT", "ULE", "UGT", "UGE", "C", "NC"}) || bound < 0 || bound > 0xFFFF ||
          !OldRange(code, backs, i, j, r, lo, hi) || hi + d > 0xFFFF || lo + d < 0)
        continue;
    }
    // -db1: a variable kept in Rk is stepped only by the compare, after
    // the line that steps it: not available in between.
    const std::string word = Facts.notes ? PromotedWord(code, i, r) : "";
    step.gone = true;
    if (!word.empty()) {
      step = CodeLine{};
      step.text = ";@unavail " + word;
      CodeLine again;
      again.text = ";@inreg " + word + " " + RegOp(r).text;
      notes[t].push_back(again);
    }
    SetIns(test, (d > 0 ? "cmpi" : "cmpd") + std::to_string(s), {test.ops[0], ImmOp(bound)});
    any = true;
  }
  if (!notes.empty()) Insert(code, {}, notes);
  return any;
}

}  // namespace RUKG
