// -lx1: the CASE statement. In one pass the labels are known only after
// the arms: the selector's value goes into a register, a jump takes it
// past the arms to the dispatch written after them, which compares it
// with the labels (a binary search over the sorted ranges) and jumps to
// its arm. The register is used by nothing between the jump and the
// dispatch, which no other path reaches.
#include <algorithm>

#include "codegen/checks.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/labelname.h"
#include "codegen/ops.h"

namespace RUKG {

namespace {

// Ranges a dispatch tests one after the other: up to this many, a linear
// sequence is no longer than the tree's extra compares.
constexpr size_t kLinear = 3;

// Tests the value in register reg, known to be at least floor, against
// ranges[from, to) (sorted, disjoint): a jump to the arm of the range that
// holds it, else to other.
void Dispatch(int32_t reg, const std::vector<G_CaseRange>& ranges, size_t from, size_t to,
              int32_t floor, const std::string& other) {
  const std::string r = R(reg);
  if (to - from <= kLinear) {
    for (size_t k = from; k < to; ++k) {
      const G_CaseRange& c = ranges[k];
      if (c.lo == c.hi) {
        Emit("cmp", {r, Imm(c.lo)});
        Emit("jmp", {"EQ", LabelName(c.arm)});
      } else {
        // The ranges are sorted: a value below this one is below every later one.
        if (c.lo > floor) {
          Emit("cmp", {r, Imm(c.lo)});
          Emit("jmp", {"ULT", other});
        }
        Emit("cmp", {r, Imm(c.hi)});
        Emit("jmp", {"ULE", LabelName(c.arm)});
        floor = c.hi + 1;  // on the path that goes on
      }
    }
    Emit("jmp", {other});
    return;
  }
  const size_t mid = from + (to - from) / 2;
  const int32_t below = GetLabel();
  Emit("cmp", {r, Imm(ranges[mid].lo)});
  Emit("jmp", {"ULT", LabelName(below)});
  Dispatch(reg, ranges, mid, to, ranges[mid].lo, other);
  NewLabel(below, "");
  Dispatch(reg, ranges, from, mid, floor, other);
}

}  // namespace

// The selector's value in a register, then the jump to the dispatch.
void G_CaseBegin(G_Case& c, G_Item& x) {
  c = G_Case{};
  c.place = CheckPlace();
  Deref(x);
  SfrValue(x);
  if (OperandForm(x) != IntForm && OperandForm(x) != CharForm) {
    RUKS::Mark("bad type!");
    Release(x);
    c.reg = -1;
  } else {
    c.form = OperandForm(x);
    if (!InRegister(x)) Load(x);
    c.reg = x.reg;
    RetReg(x);
  }
  c.dispatch = GetLabel();
  c.end = GetLabel();
  Emit("jmp", {LabelName(c.dispatch)});
}

// An arm starts: its label.
int32_t G_CaseArm() {
  const int32_t L = GetLabel();
  NewLabel(L, "");
  return L;
}

// The labels lo..hi lead to arm.
void G_CaseLabel(G_Case& c, int32_t lo, int32_t hi, int32_t arm) {
  if (lo > hi) {
    RUKS::Mark("empty range");
    return;
  }
  for (const G_CaseRange& r : c.ranges) {
    if (lo <= r.hi && r.lo <= hi) {
      RUKS::Mark("case label twice");
      return;
    }
  }
  c.ranges.push_back(G_CaseRange{lo, hi, arm});
}

// An arm ends: on to the statement after the CASE.
void G_CaseArmEnd(const G_Case& c) { Emit("jmp", {LabelName(c.end)}); }

// The ELSE arm starts.
void G_CaseElse(G_Case& c) {
  c.other = GetLabel();
  NewLabel(c.other, "");
}

// The dispatch, and the statement's end. Without ELSE a value that no
// label names stops the program with a report, as Oberon does.
void G_CaseEnd(G_Case& c) {
  NewLabel(c.dispatch, "");
  if (c.reg >= 0) {
    std::sort(c.ranges.begin(), c.ranges.end(),
              [](const G_CaseRange& a, const G_CaseRange& b) { return a.lo < b.lo; });
    const std::string other =
        c.other >= 0 ? LabelName(c.other) : ReportFor("no CASE label for the value at " + c.place);
    Dispatch(c.reg, c.ranges, 0, c.ranges.size(), 0, other);
  }
  NewLabel(c.end, "");
}

}  // namespace RUKG
