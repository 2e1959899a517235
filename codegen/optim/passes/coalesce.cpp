// A value taken into a scratch register, changed there and put back:
//   mov Rt, Rs / sub Rt, #1 / mov Rs, Rt
// is changed in its own register:
//   sub Rs, #1 / mov Rt, Rs      (or nothing more, when Rt is not read again)
// The lines between may not name Rs and must be plain straight-line
// arithmetic; Rt's old value was dead already (the first move overwrote it).
#include <map>
#include <string>
#include <vector>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

// Register r in op replaced by s where op names it as a whole word
// register, perhaps as a base ("R4", "[R4]", "[R4+#2]").
Operand Renamed(const Operand& op, int r, int s) { return WordRegister(op, r) ? WithRegister(op, s) : op; }

// Names op r only as a whole word register (not as RLn or RHn)?
bool WholeOnly(const Operand& op, int r) { return !Mentions(op, r) || WordRegister(op, r); }

// Operand op with Rd renamed Rs, as the instruction mn allows it (into
// out); false when it cannot (a part of Rd, or an address register
// arithmetic cannot take).
bool RenamedFor(const std::string& mn, const Operand& op, int rd, int rs, Operand& out) {
  out = op;
  if (!Mentions(op, rd)) return true;
  if (!WholeOnly(op, rd) || op.kind == kOpPreDec) return false;
  if (mn != "mov" && IsPointer(op) && rs > 3) return false;  // arithmetic reaches memory through R0 to R3 only
  out = Renamed(op, rd, rs);
  return true;
}

bool IntoDyingSource(Code& code) {
  const LabelMap& at = LabelAt(code);
  bool any = false;
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& I = code[i];
    if (I.gone || I.kind != Ins || I.frozen || I.mn != "mov" || I.ops.size() != 2) continue;
    const int rd = RegOf(I.ops[0]), rs = RegOf(I.ops[1]);
    if (rd <= 0 || rs <= 0 || rd == rs || !RegDeadOnPaths(code, i, rs, at) || !FlagsUnread(code, i, at)) continue;
    // The lines up to Rd's end, each with its operands renamed.
    std::vector<std::pair<size_t, std::vector<Operand>>> renamed;
    bool done = false;
    for (size_t k = NextReal(code, i + 1); k < code.size() && !done; k = NextReal(code, k + 1)) {
      const CodeLine& l = code[k];
      if (l.kind != Ins || l.frozen || !WordMoveOrArith(l.mn) || l.ops.size() != 2 || l.ops[0] == "CP") break;
      if (Mentions(l.ops[0], rs) || Mentions(l.ops[1], rs)) break;
      if (!Mentions(l.ops[0], rd) && !Mentions(l.ops[1], rd)) continue;
      std::vector<Operand> ops = l.ops;
      // A new value into Rd ends the copy's life: its source still reads the copy.
      const bool reload = l.mn == "mov" && RegOf(l.ops[0]) == rd;
      bool fits = true;
      for (size_t n = reload ? 1 : 0; n < ops.size(); ++n) fits = RenamedFor(l.mn, l.ops[n], rd, rs, ops[n]) && fits;
      if (!fits) break;
      renamed.emplace_back(k, ops);
      done = reload || RegDeadOnPaths(code, k, rd, at);
    }
    if (!done) continue;
    for (auto& [k, ops] : renamed) SetIns(code[k], code[k].mn, ops);
    I.gone = true;
    any = true;
  }
  return any;
}

}  // namespace

bool Coalesce(Code& code) {
  const LabelMap& at = LabelAt(code);
  bool any = false;
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& I = code[i];
    if (I.gone || I.kind != Ins || I.frozen || I.mn != "mov" || I.ops.size() != 2) continue;
    const int rt = RegOf(I.ops[0]), rs = RegOf(I.ops[1]);
    if (rt <= 0 || rs <= 0 || rt == rs) continue;
    // The lines that change Rt, up to the move back.
    std::vector<size_t> between;
    size_t k = NextReal(code, i + 1);
    bool fits = true;
    for (; k < code.size(); k = NextReal(code, k + 1)) {
      const CodeLine& l = code[k];
      if (l.kind != Ins || l.frozen || !WordMoveOrArith(l.mn)) {
        fits = false;
        break;
      }
      if (l.mn == "mov" && l.ops.size() == 2 && RegOf(l.ops[0]) == rs && RegOf(l.ops[1]) == rt) break;
      for (const Operand& op : l.ops)
        if (Mentions(op, rs) || !WholeOnly(op, rt) || Moves(op))
          fits = false;
      // Arithmetic reaches memory through R0 to R3 only.
      for (const Operand& op : l.ops)
        if (l.mn != "mov" && IsPointer(op) && Mentions(op, rt) && rs > 3) fits = false;
      if (!fits) break;
      between.push_back(k);
    }
    if (!fits || k >= code.size() || between.empty()) continue;
    CodeLine& K = code[k];
    for (size_t b : between) {
      std::vector<Operand> ops = code[b].ops;
      for (Operand& op : ops) op = Renamed(op, rt, rs);
      SetIns(code[b], code[b].mn, ops);
    }
    I.gone = true;
    // The last line between computed the value the move back would test.
    const CodeLine& last = code[between.back()];
    const bool sameFlags = last.mn != "mov" && last.mn != "cmp" && RegOf(last.ops[0]) == rs;
    if (RegDeadOnPaths(code, k, rt, at) && (sameFlags || FlagsUnread(code, k, at)))
      K.gone = true;
    else
      SetIns(K, "mov", {I.ops[0], I.ops[1]});
    any = true;
  }
  return IntoDyingSource(code) || any;
}

}  // namespace RUKG
