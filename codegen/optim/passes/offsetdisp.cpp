// An index plus or minus a constant, scaled and used as an address: the
// constant goes into the access's displacement.
#include <map>
#include <string>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

// add/sub Rx, #c / mov Rz, Rx / shl Rz, #s / (lines that do not name Rz) /
// a move through [Rz+#d]: the access reaches d + (c << s) from Rx as it
// was, where Rx and Rz are read nowhere behind (an index minus one, as in
// a[j - 1]).
bool ScaledOffset(Code& code, size_t a, const std::map<std::string, size_t>& lines) {
  CodeLine& A = code[a];
  long c = 0, s = 0;
  const int rx = RegOf(A.ops[0]);
  const size_t b = NextReal(code, a + 1);
  if (rx < 0 || !ImmNumber(A.ops[1], c) || b >= code.size() || !Plain(code[b]) || code[b].mn != "mov" ||
      code[b].ops.size() != 2 || RegOf(code[b].ops[1]) != rx)
    return false;
  const int rz = RegOf(code[b].ops[0]);
  const size_t sh = NextReal(code, b + 1);
  if (rz < 0 || rz == rx || sh >= code.size() || !Plain(code[sh]) || code[sh].mn != "shl" ||
      code[sh].ops.size() != 2 || RegOf(code[sh].ops[0]) != rz || !ImmNumber(code[sh].ops[1], s) || s < 1 || s > 3)
    return false;
  size_t e = NextReal(code, sh + 1);
  for (int n = 0; n < 8 && e < code.size() && Between(code[e], rz); ++n) e = NextReal(code, e + 1);
  if (e >= code.size() || !Plain(code[e]) || !(code[e].mn == "mov" || code[e].mn == "movb" ||
                                                code[e].mn == "movbz" || code[e].mn == "movbs") ||
      code[e].ops.size() != 2)
    return false;
  CodeLine& E = code[e];
  auto through = [&](const Operand& op) { return op.kind == kOpDisp && op.reg == rz; };
  const int slot = through(E.ops[0]) ? 0 : through(E.ops[1]) ? 1 : -1;
  if (slot < 0 || Mentions(E.ops[1 - slot], rz) || !RegDeadOnPaths(code, b, rx, lines) ||
      !RegDeadOnPaths(code, e, rz, lines))
    return false;
  long d = 0;
  if (!DispNumber(E.ops[slot], d)) return false;
  d += (A.mn == "add" ? c : -c) << s;
  std::vector<Operand> ops = E.ops;
  ops[slot] = DispOp(rz, ((d % 65536) + 65536) % 65536);
  SetIns(E, E.mn, ops);
  A.gone = true;
  return true;
}

}  // namespace

bool OffsetDisp(Code& code) {
  const LabelMap& lines = LabelAt(code);
  bool any = false;
  for (size_t a = 0; a < code.size(); ++a) {
    CodeLine& A = code[a];
    long c = 0;
    if (!Plain(A) || (A.mn != "add" && A.mn != "sub") || A.ops.size() != 2 || !ImmNumber(A.ops[1], c)) continue;
    if (ScaledOffset(code, a, lines)) {
      any = true;
      continue;
    }
    const int ra = RegOf(A.ops[0]);
    const size_t e = NextReal(code, a + 1);
    if (ra < 0 || e >= code.size() || !Plain(code[e]) || code[e].mn != "mov" || code[e].ops.size() != 2) continue;
    CodeLine& E = code[e];
    const std::string at = "[R" + std::to_string(ra) + "]";
    const int slot = E.ops[0] == at ? 0 : E.ops[1] == at ? 1 : -1;
    if (slot < 0 || RegOf(E.ops[1 - slot]) < 0) continue;
    const bool loadsIntoRa = slot == 1 && RegOf(E.ops[0]) == ra;
    if ((!loadsIntoRa && !RegDeadOnPaths(code, e, ra, lines)) || !FlagsDead(code, e, true)) continue;
    const long disp = (((A.mn == "add" ? c : -c) % 65536) + 65536) % 65536;
    std::vector<Operand> ops = E.ops;
    ops[slot] = DispOp(ra, disp);
    SetIns(E, "mov", ops);
    A.gone = true;
    any = true;
  }
  return any;
}

}  // namespace RUKG
