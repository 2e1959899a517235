// An element at a constant base address: the generator builds the address
// in a register (mov Ra, #base ... add Ra, Rb) and reaches the word through
// [Ra]; the chip adds a 16-bit displacement itself, so [Rb+#base] does the
// same in one instruction less and leaves Ra free.
#include <map>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

// mov Ra, #base / add Ra, Rx / (more adds to Ra, lines that do not name
// it) / a move through [Ra] or [Ra+#d]: an element of an array of arrays
// or records, its address the sum of several parts. The base goes into
// the displacement and the first add becomes a move, where Ra dies with
// the access (or the access loads into it).
bool BaseIntoDisp(Code& code, size_t a, const std::map<std::string, size_t>& lines) {
  CodeLine& A = code[a];
  long base = 0;
  const int ra = RegOf(A.ops[0]);
  if (ra < 0 || !ImmNumber(A.ops[1], base)) return false;
  size_t d = NextReal(code, a + 1);
  for (int n = 0; n < 8 && d < code.size() && Between(code[d], ra); ++n) d = NextReal(code, d + 1);
  if (d >= code.size() || !Plain(code[d]) || code[d].mn != "add" || code[d].ops.size() != 2 ||
      RegOf(code[d].ops[0]) != ra || RegOf(code[d].ops[1]) < 0 || RegOf(code[d].ops[1]) == ra)
    return false;
  // On to the access: other lines leave Ra alone, or add a register or a
  // constant to it; one register at least (one alone is IndexDisp's).
  size_t e = NextReal(code, d + 1);
  int adds = 0;
  for (int n = 0; n < 12 && e < code.size() && Plain(code[e]); ++n, e = NextReal(code, e + 1)) {
    const CodeLine& l = code[e];
    if (Between(l, ra)) continue;
    if (l.mn != "add" || l.ops.size() != 2 || RegOf(l.ops[0]) != ra || Mentions(l.ops[1], ra) ||
        (RegOf(l.ops[1]) < 0 && !IsImm(l.ops[1])))
      break;
    if (RegOf(l.ops[1]) >= 0) ++adds;
  }
  if (adds == 0 || e >= code.size() || !Plain(code[e]) || code[e].ops.size() != 2 ||
      !(code[e].mn == "mov" || code[e].mn == "movb" || code[e].mn == "movbz" || code[e].mn == "movbs"))
    return false;
  CodeLine& E = code[e];
  const std::string reg = "R" + std::to_string(ra);
  int slot = -1;
  for (int k = 0; k < 2; ++k)
    if (IsIndirect(E.ops[k]) && E.ops[k].reg == ra) slot = k;
  if (slot < 0 || Mentions(E.ops[1 - slot], ra) != (slot == 1 && E.ops[0] == reg)) return false;
  if (!(slot == 1 && E.ops[0] == reg) && !RegDeadOnPaths(code, e, ra, lines)) return false;
  if (!AllFlagsUnread(code, d, lines)) return false;  // add sets C and V, mov does not
  long disp = 0;
  if (E.ops[slot].kind == kOpDisp && !DispNumber(E.ops[slot], disp)) return false;
  disp = (((disp + base) % 65536) + 65536) % 65536;
  std::vector<Operand> ops = E.ops;
  ops[slot] = DispOp(ra, disp);
  SetIns(E, E.mn, ops);
  SetIns(code[d], "mov", code[d].ops);
  A.gone = true;
  return true;
}

// mov Rb, #base / add Rb, Rx / mov [Ra], [Rb], Rb dead behind: a move from
// memory to memory has no form with a displacement, so the word goes
// through Rb (mov Rb, [Rb] / mov [Ra], Rb) and the base can go into the
// displacement of the load (and Ra's into the store's).
bool Splittable(const Code& code, size_t e, const std::map<std::string, size_t>& lines) {
  const CodeLine& E = code[e];
  if (!Plain(E) || E.mn != "mov" || E.ops.size() != 2 || E.ops[0] == E.ops[1] ||
      E.ops[0].kind != kOpIndirect || E.ops[1].kind != kOpIndirect)
    return false;
  const int b = E.ops[1].reg;
  const size_t d = Before(code, e);
  if (b < 0 || d >= code.size() || !Plain(code[d]) || code[d].mn != "add" || code[d].ops.size() != 2 ||
      RegOf(code[d].ops[0]) != b || RegOf(code[d].ops[1]) < 0)
    return false;
  size_t a = d;
  for (int n = 0; n < 4; ++n) {
    a = Before(code, a);
    if (a >= code.size() || !Plain(code[a])) return false;
    long base = 0;
    if (code[a].mn == "mov" && code[a].ops.size() == 2 && RegOf(code[a].ops[0]) == b)
      return ImmNumber(code[a].ops[1], base) && RegDeadOnPaths(code, e, b, lines);
    if (!Between(code[a], b)) return false;
  }
  return false;
}

}  // namespace

bool IndexDisp(Code& code) {
  // The splits first (decided on the code as it is: they change what no
  // other register's life depends on).
  bool any = false;
  {
    const LabelMap& lines = LabelAt(code);
    std::map<size_t, std::vector<CodeLine>> after;
    for (size_t e = 0; e < code.size(); ++e)
      if (Splittable(code, e, lines)) after[e].push_back(code[e]);
    for (auto& [e, store] : after) {
      const Operand rb = RegOp(code[e].ops[1].reg);
      SetIns(store[0], "mov", {code[e].ops[0], rb});
      SetIns(code[e], "mov", {rb, code[e].ops[1]});
    }
    any = !after.empty();
    if (any) Insert(code, {}, after);
  }
  const LabelMap& lines = LabelAt(code);
  for (size_t a = 0; a < code.size(); ++a) {
    CodeLine& A = code[a];
    long base = 0;
    if (!Plain(A) || A.mn != "mov" || A.ops.size() != 2 || !ImmNumber(A.ops[1], base)) continue;
    const int ra = RegOf(A.ops[0]);
    if (ra < 0) continue;
    if (BaseIntoDisp(code, a, lines)) {
      any = true;
      continue;
    }
    // The add of the index register, a few lines on.
    size_t d = NextReal(code, a + 1);
    for (int n = 0; n < 3 && d < code.size() && Between(code[d], ra); ++n) d = NextReal(code, d + 1);
    if (d >= code.size() || !Plain(code[d]) || code[d].mn != "add" || code[d].ops.size() != 2 ||
        RegOf(code[d].ops[0]) != ra)
      continue;
    const int rb = RegOf(code[d].ops[1]);
    if (rb < 0 || rb == ra) continue;
    // Constant offsets (a field) fold into the displacement.
    long disp = base;
    size_t e = NextReal(code, d + 1);
    std::vector<size_t> folded;
    for (; e < code.size() && Plain(code[e]) && (code[e].mn == "add" || code[e].mn == "sub") &&
           code[e].ops.size() == 2 && RegOf(code[e].ops[0]) == ra;
         e = NextReal(code, e + 1)) {
      long c = 0;
      if (!ImmNumber(code[e].ops[1], c)) break;
      disp += code[e].mn == "add" ? c : -c;
      folded.push_back(e);
    }
    // The computation of the value to store may stand before the access,
    // where it touches neither register; so may the move of the value into
    // the index register (mov Rb, x / mov [Ra], Rb): the two registers then
    // swap their parts.
    const std::string at = "[R" + std::to_string(ra) + "]";
    const std::string regB = "R" + std::to_string(rb);
    size_t value = code.size();  // the line of mov Rb, x
    for (int n = 0; n < 8 && e < code.size() && Between(code[e], ra); ++n) {
      const CodeLine& l = code[e];
      const bool intoB = l.mn == "mov" && l.ops[0] == regB && !Mentions(l.ops[1], rb) && value == code.size();
      bool namesB = false;
      for (const Operand& op : l.ops) namesB = namesB || Mentions(op, rb);
      if (!intoB && namesB) break;
      if (intoB) value = e;
      e = NextReal(code, e + 1);
    }
    if (e >= code.size() || !Plain(code[e]) || code[e].mn != "mov" || code[e].ops.size() != 2) continue;
    CodeLine& E = code[e];
    int slot = E.ops[0] == at ? 0 : E.ops[1] == at ? 1 : -1;
    if (slot < 0 || RegOf(E.ops[1 - slot]) < 0) continue;
    const bool swap = value < code.size();
    if (swap && (slot != 0 || E.ops[1] != regB || !RegDeadOnPaths(code, e, rb, lines))) continue;
    const bool loadsIntoRa = slot == 1 && RegOf(E.ops[0]) == ra;
    if (!loadsIntoRa && !RegDeadOnPaths(code, e, ra, lines)) continue;
    if (!FlagsDead(code, e, true)) continue;
    disp = ((disp % 65536) + 65536) % 65536;
    std::vector<Operand> ops = E.ops;
    ops[slot] = DispOp(rb, disp);
    if (swap) {
      ops[1] = A.ops[0];
      SetIns(code[value], "mov", {A.ops[0], code[value].ops[1]});
    }
    SetIns(E, "mov", ops);
    A.gone = true;
    code[d].gone = true;
    for (size_t f : folded) code[f].gone = true;
    any = true;
  }
  return any;
}

}  // namespace RUKG
