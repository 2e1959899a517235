// A test of bit 15 where both ways then begin with shl Rn, #1: the shift
// comes first and its carry is the test:
//   jnb Rn.15, L / shl Rn, #1 / .. / L: shl Rn, #1   ->   shl Rn, #1 / jmp NC, L / .. / L:
#include <map>
#include <string>
#include <vector>

#include "codegen/optim/loops.h"

namespace RUKG {

namespace {

// Line i: shl r, #1?
bool ShiftByOne(const Code& code, size_t i, int r) {
  if (i >= code.size()) return false;
  const CodeLine& l = code[i];
  return l.kind == Ins && !l.frozen && l.mn == "shl" && l.ops.size() == 2 && RegOf(l.ops[0]) == r && l.ops[1] == "#1";
}

}  // namespace

bool CarryTests(Code& code) {
  const LabelMap& at = LabelAt(code);
  const Refs refs = LabelRefs(code);
  bool any = false;
  std::map<size_t, std::vector<CodeLine>> notes;  // -db1: notes behind lines
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& l = code[i];
    if (l.gone || l.kind != Ins || l.frozen || !In(l.mn, {"jb", "jnb"}) || l.ops.size() != 2) continue;
    const Operand& op = l.ops[0];
    if (op.kind != kOpBit || op.value != 15) continue;
    const int r = op.reg;
    auto t = at.find(l.ops[1].text);
    auto named = refs.find(l.ops[1].text);
    if (r < 0 || t == at.end() || named == refs.end() || named->second.size() != 1) continue;
    const size_t a = NextReal(code, i + 1), b = NextReal(code, t->second + 1), before = Before(code, t->second);
    // The label is reached by the bit jump alone: the line in front of it does not fall in.
    if (t->second < i || !ShiftByOne(code, a, r) || !ShiftByOne(code, b, r) || before >= code.size() ||
        code[before].kind != Ins || !(IsUncondJump(code[before]) || In(code[before].mn, {"ret", "reti"})))
      continue;
    const Operand target = l.ops[1], cc(l.mn == "jnb" ? "NC" : "C");
    // -db1: a variable kept in Rn is shifted before the line that shifts it:
    // not available on the test's jump.
    const std::string word = Facts.notes ? PromotedWord(code, i, r) : "";
    if (!word.empty()) {
      CodeLine note;
      note.text = ";@unavail " + word;
      notes[i].push_back(note);
      note.text = ";@inreg " + word + " " + RegOp(r).text;
      notes[a].push_back(note);
    }
    SetIns(l, "shl", {RegOp(r), "#1"});
    SetIns(code[a], "jmp", {cc, target});
    code[b].gone = true;
    // The jump over the other way's shift may now go to the next instruction.
    CodeLine& over = code[before];
    if (IsUncondJump(over) && !over.frozen && LabelFollows(code, before, JumpTarget(over))) over.gone = true;
    any = true;
  }
  if (!notes.empty()) Insert(code, {}, notes);
  return any;
}

}  // namespace RUKG
