// The bytes an access through a pointer may reach inside a loop. An index
// past its array reaches the variables behind it, so a variable a loop
// keeps in a register must lie outside every such access. The values a
// register may hold come from the tests that guard a loop's head (cmp Rx,
// #c before the conditional jump on both ways in) and are followed through
// the moves, shifts and adds that make an element's address; anything else
// makes the register's value unknown.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

struct Range {
  long lo = 0, hi = 0xFFFF;
};
using Ranges = std::array<Range, 16>;

// What the jump at line j tells of the register its compare tested, on
// the way the jump takes (taken) or on the way it falls through.
bool Bound(const Code& code, size_t j, bool taken, int& reg, Range& r) {
  const CodeLine& jump = code[j];
  if (!IsCondJump(jump) || jump.mn != "jmp" || jump.ops.size() != 2) return false;
  const std::string cc = taken ? jump.ops[0].text : InverseCondition(jump.ops[0].text);
  const size_t c = Before(code, j);
  long v = 0;
  if (c >= code.size() || code[c].kind != Ins || code[c].mn != "cmp" || code[c].ops.size() != 2 ||
      !ImmNumber(code[c].ops[1], v))
    return false;
  reg = RegOf(code[c].ops[0]);
  if (reg < 0) return false;
  if (cc == "ULE") r = {0, v};
  else if (cc == "ULT" && v > 0) r = {0, v - 1};
  else if (cc == "EQ" || cc == "Z") r = {v, v};
  else if (cc == "UGE") r = {v, 0xFFFF};
  else if (cc == "UGT" && v < 0xFFFF) r = {v + 1, 0xFFFF};
  else return false;
  return true;
}

// The register's range after line l.
void Effect(const CodeLine& l, Ranges& r) {
  for (const Operand& op : l.ops)
    if (Moves(op))
      for (int n = 0; n < 16; ++n)
        if (Mentions(op, n)) r[n] = Range{};
  if (l.ops.empty() || ReadsFirstOnly(l.mn) || IsPointer(l.ops[0])) return;
  const int d = RegOf(l.ops[0]);
  if (d < 0) {
    for (int n = 0; n < 16; ++n)
      if (Mentions(l.ops[0], n)) r[n] = Range{};  // a byte of it
    return;
  }
  Range x;  // unknown unless worked out below
  long c = 0;
  const bool imm = l.ops.size() == 2 && ImmNumber(l.ops[1], c);
  const int s = l.ops.size() == 2 ? RegOf(l.ops[1]) : -1;
  const Range y = imm ? Range{c, c} : s >= 0 ? r[s] : Range{};
  const Range v = r[d];
  if (l.mn == "mov" && (imm || s >= 0)) x = y;
  else if (l.mn == "add" && (imm || s >= 0) && v.hi + y.hi <= 0xFFFF) x = {v.lo + y.lo, v.hi + y.hi};
  else if (l.mn == "sub" && imm && v.lo >= c) x = {v.lo - c, v.hi - c};
  else if (l.mn == "shl" && imm && c < 16 && (v.hi << c) <= 0xFFFF) x = {v.lo << c, v.hi << c};
  else if (l.mn == "shr" && imm && c < 16) x = {v.lo >> c, v.hi >> c};
  else if (l.mn == "and" && imm) x = {0, std::min(v.hi, c)};
  r[d] = x;
}

// The ranges at the head label at line h: the one jump back to it (at or
// before line last) and the way in must both bound a register.
Ranges AtHead(const Code& code, size_t h, size_t last) {
  Ranges r;
  size_t back = code.size();
  int jumps = 0;
  for (size_t i = h + 1; i <= last; ++i)
    if (!code[i].gone && code[i].kind == Ins && JumpTarget(code[i]) == code[h].label) {
      back = i;
      ++jumps;
    }
  // The way in: the loop's entry test, then perhaps register arithmetic in
  // front of the loop (values loaded, an offset made from the index), whose
  // ranges follow from the test's.
  size_t entry = Before(code, h);
  std::vector<size_t> between;
  while (entry < code.size() && code[entry].kind == Ins && !code[entry].frozen &&
         In(code[entry].mn, {"mov", "add", "sub", "shl", "shr", "and"}) && code[entry].ops.size() == 2 &&
         RegOf(code[entry].ops[0]) >= 0) {
    between.push_back(entry);
    entry = Before(code, entry);
  }
  int r1 = -1, r2 = -1;
  Range a, b;
  if (jumps != 1 || entry >= code.size() || code[entry].kind != Ins || !Bound(code, entry, false, r1, a) ||
      !Bound(code, back, true, r2, b))
    return r;
  Ranges in;
  in[r1] = a;
  // A copy made right before the test holds the same value.
  const size_t copy = Before(code, Before(code, entry));
  if (copy < code.size() && code[copy].kind == Ins && code[copy].mn == "mov" && code[copy].ops.size() == 2) {
    const int d = RegOf(code[copy].ops[0]), s = RegOf(code[copy].ops[1]);
    if (d >= 0 && s >= 0 && (d == r1 || s == r1)) in[d] = in[s] = a;
  }
  for (auto it = between.rbegin(); it != between.rend(); ++it) Effect(code[*it], in);
  r[r2] = {std::min(in[r2].lo, b.lo), std::max(in[r2].hi, b.hi)};
  return r;
}

// The bytes the operand reaches, with the registers' ranges r.
Span Reach(const Operand& op, bool word, const Ranges& r) {
  if (!IsIndirect(op)) return Span{};
  const long disp = op.kind == kOpDisp ? op.value : 0;
  const Range b = r[op.reg];
  const long lo = b.lo + disp, hi = b.hi + disp + (word ? 1 : 0);
  if (hi > 0xFFFF) return Span{};  // it may wrap round
  return Span{lo, hi};
}

}  // namespace

bool HeadRange(const Code& code, size_t head, size_t back, int reg, long& lo, long& hi) {
  const Range r = AtHead(code, head, back)[reg];
  lo = r.lo;
  hi = r.hi;
  return r.lo != 0 || r.hi != 0xFFFF;
}

std::vector<Span> PointerSpans(const Code& code, size_t head, size_t back) {
  std::vector<Span> spans;
  Ranges r = AtHead(code, head, back);
  for (size_t i = head + 1; i <= back; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if (l.kind == Label) {
      r = AtHead(code, i, back);  // an inner loop's head, or nothing known
      continue;
    }
    for (const Operand& op : l.ops)
      if (IsPointer(op) && !(op.kind == kOpDisp && op.reg == 0)) spans.push_back(Reach(op, !ByteOp(l.mn), r));
    Effect(l, r);
  }
  return spans;
}

}  // namespace RUKG
