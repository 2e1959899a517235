// -op3 with -ck1: run-time checks whose outcome the code before them
// decides. A check is the compare of a register with #0 (jmp Z) or with #n
// (jmp UGT) before a jump to a failure report (rtc_k). Its register's
// values are followed back along the straight line in front of it: a
// constant, a mask (and #m, shr, movbz) and the adds on top of it, copies,
// the head of a counting loop (entered through its test, one jump back,
// only increments in its body, bounded by the tests on both ways in), and
// the compares with constants whose conditional jumps it passed (a loop's
// test, an IF, an earlier check). The walk ends where the code changes
// banks or reads CP: register names before that are another bank's. A
// check is removed only when every value it may see passes it;
// anything else (a label other than such a head, a call, an unknown write)
// keeps it.
#include <algorithm>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

struct Values {
  long lo = 0, hi = 0xFFFF;
};

// Instructions that read their first operand and write no register.
bool ReadsOnly(const CodeLine& l) {
  return In(l.mn, {"cmp", "cmpb", "push", "jb", "jnb", "jmp", "extp", "extpr", "exts", "extsr", "divu",
                   "div", "divl", "divlu", "mul", "mulu", "nop"});
}

// Does line l change register r?
bool Writes(const CodeLine& l, int r) {
  for (const Operand& op : l.ops)
    if (Moves(op) && op.reg == r) return true;  // [Rr+], [-Rr]
  if (l.ops.empty() || ReadsOnly(l) || IsPointer(l.ops[0])) return false;
  return Mentions(l.ops[0], r);
}

// Does line l move to another register bank, or address one (a register
// name there is another bank's register, or a bank is written as memory)?
bool TouchesBanks(const CodeLine& l) {
  for (const Operand& op : l.ops)
    if (op.kind == kOpName && op.text == "CP") return true;
  return false;
}

bool IsReportJump(const CodeLine& l) {
  return IsCondJump(l) && l.ops.size() == 2 && JumpTarget(l).rfind("rtc_", 0) == 0;
}

bool ValuesBefore(const Code& code, size_t i, int r, Values& v, int depth);

// The values of r at the loop head at line h (see the file's comment).
bool AtLoopHead(const Code& code, size_t h, int r, Values& v, int depth) {
  size_t back = code.size();
  for (size_t j = 0; j < code.size(); ++j) {
    if (code[j].gone || JumpTarget(code[j]) != code[h].label) continue;
    if (j < h || back != code.size() || !IsCondJump(code[j])) return false;
    back = j;
  }
  long lo = 0, hi = 0;
  if (back == code.size() || !HeadRange(code, h, back, r, lo, hi)) return false;
  v = {lo, hi};  // the tests on both ways in
  // A loop that only counts r up keeps it at or above its value on the way in.
  long step = 0;
  for (size_t j = h + 1; j < back; ++j) {
    const CodeLine& l = code[j];
    if (l.gone || l.kind == Note || l.kind == Label) continue;
    if (l.kind == Fixed || In(l.mn, {"call", "calla", "calli"}) || TouchesBanks(l)) return true;
    if (!Writes(l, r)) continue;
    long c = 0;
    if (l.mn != "add" || l.ops.size() != 2 || RegOf(l.ops[0]) != r || !ImmNumber(l.ops[1], c)) return true;
    step += c;
  }
  if (hi + step > 0xFFFF) return true;  // the increments might wrap round
  Values in;
  if (ValuesBefore(code, h, r, in, depth + 1) && in.lo <= hi) v.lo = std::max(v.lo, in.lo);
  return true;
}

// What the fall-through of the conditional jump at line j tells of the
// register r it follows (a compare of r with a constant right before it),
// as values `added` later: narrows `known`.
void Narrow(const Code& code, size_t j, int r, long added, Values& known) {
  const CodeLine& jump = code[j];
  const size_t c = Before(code, j);
  long n = 0;
  if (jump.mn != "jmp" || jump.ops.size() != 2 || c >= code.size() || code[c].kind != Ins ||
      code[c].mn != "cmp" || code[c].ops.size() != 2 || RegOf(code[c].ops[0]) != r ||
      !ImmNumber(code[c].ops[1], n))
    return;
  const std::string cc = InverseCondition(jump.ops[0].text);
  Values x;
  if (cc == "ULE") x = {0, n};
  else if (cc == "ULT" && n > 0) x = {0, n - 1};
  else if (cc == "UGE") x = {n, 0xFFFF};
  else if (cc == "UGT" && n < 0xFFFF) x = {n + 1, 0xFFFF};
  else if (cc == "Z" || cc == "EQ") x = {n, n};
  else if ((cc == "NZ" || cc == "NE") && n == 0) x = {1, 0xFFFF};
  else return;
  if (x.hi + added > 0xFFFF) return;  // the adds behind it may wrap round
  known.lo = std::max(known.lo, x.lo + added);
  known.hi = std::min(known.hi, x.hi + added);
}

// The values register r may hold right before line i, on the straight line
// that leads there: from where the value was made, and from the tests it
// passed on the way.
bool ValuesBefore(const Code& code, size_t i, int r, Values& v, int depth) {
  if (depth > 4) return false;
  long added = 0;
  Values known;
  Values base;
  bool made = false;
  for (size_t j = Before(code, i), steps = 0; j < code.size() && steps < 64; j = Before(code, j), ++steps) {
    const CodeLine& l = code[j];
    if (l.kind == Label) {
      made = AtLoopHead(code, j, r, base, depth);
      break;
    }
    if (l.kind != Ins || IsUncondJump(l) || TouchesBanks(l) ||
        In(l.mn, {"ret", "reti", "call", "calla", "calli", "jmpi"}))
      break;
    if (IsCondJump(l)) {
      Narrow(code, j, r, added, known);
      continue;
    }
    if (!Writes(l, r)) continue;
    long c = 0;
    const bool imm = l.ops.size() == 2 && ImmNumber(l.ops[1], c);
    const bool whole = RegOf(l.ops[0]) == r;
    if (whole && l.mn == "add" && imm && added + c <= 0xFFFF) {
      added += c;
      continue;
    }
    if (whole && l.mn == "mov" && l.ops.size() == 2 && RegOf(l.ops[1]) >= 0) {
      r = RegOf(l.ops[1]);
      continue;
    }
    made = true;
    if (whole && l.mn == "mov" && imm) base = {c, c};
    else if (whole && l.mn == "and" && imm) base = {0, c};
    else if (whole && l.mn == "shr" && imm && c < 16) base = {0, 0xFFFF >> c};
    else if (whole && l.mn == "movbz") base = {0, 0xFF};
    else made = false;
    break;
  }
  v = known;
  if (made && base.hi + added <= 0xFFFF) {
    v.lo = std::max(v.lo, base.lo + added);
    v.hi = std::min(v.hi, base.hi + added);
  }
  return v.lo != 0 || v.hi != 0xFFFF;
}

}  // namespace

bool BoundChecks(Code& code) {
  bool changed = false;
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& cmp = code[i];
    if (cmp.gone || cmp.kind != Ins || cmp.mn != "cmp" || cmp.ops.size() != 2) continue;
    const size_t j = NextReal(code, i + 1);
    long n = 0;
    const int r = RegOf(cmp.ops[0]);
    if (j >= code.size() || !IsReportJump(code[j]) || r < 0 || !ImmNumber(cmp.ops[1], n)) continue;
    const std::string& cc = code[j].ops[0].text;
    if (!((n == 0 && cc == "Z") || cc == "UGT")) continue;
    Values v;
    if (!ValuesBefore(code, i, r, v, 0)) continue;
    const bool passes = cc == "Z" ? v.lo > 0 : v.hi <= n;
    if (!passes) continue;
    cmp.gone = true;
    code[j].gone = true;
    changed = true;
  }
  return changed;
}

}  // namespace RUKG
