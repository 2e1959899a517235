// Element addresses stepped along with their index. An element access
// computes its offset from the index on every pass (mov Rt, Ri / shl Rt, #s
// / [Rt+#base]); where the loop changes Ri in one place only, by a
// constant or by a register the loop does not change, the offset lives in
// a register of its own instead: computed once in front of the head, and
// stepped right before Ri is (the step's flags then still come from Ri's).
// The offset is Ri << s modulo 65536 at every line of the loop, so the
// access reads the same word as before whatever values Ri takes. Where the
// loop computes the same offset again elsewhere (mov Rt, Ri / shl Rt, #s),
// it copies the stepped register instead.
#include <string>
#include <vector>

#include "codegen/optim/loops.h"

namespace RUKG {

namespace {

// The base of [Rn] or [Rn+#d]; -1 for anything else.
int BaseOf(const Operand& op) { return IsIndirect(op) ? op.reg : -1; }

// The shift count of shl Rt, #s (1 to 3); 0 when line l is not one.
int ShiftOf(const CodeLine& l, int rt) {
  long s = 0;
  if (l.kind != Ins || l.mn != "shl" || l.ops.size() != 2 || RegOf(l.ops[0]) != rt || !ImmNumber(l.ops[1], s))
    return 0;
  return s >= 1 && s <= 3 ? static_cast<int>(s) : 0;
}

// An offset computed from the index at lines mov, shl and used once, as
// the pointer of a move at line use; mov is code.size() where the loop's
// head holds the copy of the index already.
struct Offset {
  size_t mov = 0, shl = 0, use = 0;
  int shift = 0;
};

// Does line l give register r a new value (or may it)?
bool WritesReg(const CodeLine& l, int r) {
  if (l.kind == Label) return false;
  if (l.kind != Ins || l.mn == "call" || l.mn == "calla" || l.mn == "callr") return true;
  for (const Operand& op : l.ops)
    if (Mentions(op, r) && Moves(op)) return true;
  return !l.ops.empty() && l.mn != "cmp" && l.mn != "cmpb" && JumpTarget(l).empty() && !IsPointer(l.ops[0]) &&
         Mentions(l.ops[0], r);
}

// Walking back from line i over straight code: is the last line that
// writes rt or ri a move between the two (so that they are equal)?
bool CopiedBefore(const Code& code, size_t i, size_t stop, int rt, int ri) {
  while (i > stop) {
    --i;
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if (l.kind == Label) return false;  // another path joins
    if (!WritesReg(l, rt) && !WritesReg(l, ri)) continue;
    if (l.mn != "mov" || l.ops.size() != 2) return false;
    return (RegOf(l.ops[0]) == rt && RegOf(l.ops[1]) == ri) || (RegOf(l.ops[0]) == ri && RegOf(l.ops[1]) == rt);
  }
  return false;
}

// The offsets of index register ri in the loop: mov Rt, Ri / shl Rt, #s
// (or shl Rt, #s first in the body, where both ways into the head copy Ri
// into Rt last) / (lines that do not name Rt) / a move through [Rt] or
// [Rt+#d] that does not name Rt otherwise, with Rt read nowhere behind it
// and the flags of the shift read nowhere either.
std::vector<Offset> Offsets(const Code& code, const Loop& loop, int ri, const std::map<std::string, size_t>& at) {
  std::vector<Offset> found;
  const size_t first = NextReal(code, loop.head + 1);
  for (size_t sh = first; sh < loop.back; sh = NextReal(code, sh + 1)) {
    const CodeLine& l = code[sh];
    if (l.kind != Ins || l.mn != "shl" || l.ops.size() != 2) continue;
    const int rt = RegOf(l.ops[0]);
    Offset o;
    o.shl = sh;
    if (rt <= 0 || rt == ri || (o.shift = ShiftOf(l, rt)) == 0) continue;
    o.mov = code.size();
    for (size_t m = sh; m > loop.head && o.mov == code.size();) {
      --m;
      const CodeLine& c = code[m];
      if (c.gone || c.kind == Note) continue;
      if (c.kind == Ins && c.mn == "mov" && c.ops.size() == 2 && RegOf(c.ops[0]) == rt && RegOf(c.ops[1]) == ri)
        o.mov = m;
      break;
    }
    if (o.mov == code.size() && (sh != first || !CopiedBefore(code, loop.back, loop.head, rt, ri) ||
                                 !CopiedBefore(code, loop.head, 0, rt, ri)))
      continue;
    // The computation of a value to store may come first, where it does
    // not name Rt nor change Ri.
    o.use = NextReal(code, o.shl + 1);
    for (int n = 0; n < 8 && o.use < loop.back; ++n, o.use = NextReal(code, o.use + 1)) {
      const CodeLine& v = code[o.use];
      bool named = false;
      for (const Operand& op : v.ops) named = named || Mentions(op, rt);
      if (named || v.kind != Ins || !JumpTarget(v).empty() || v.ops.empty() || Mentions(v.ops[0], ri) ||
          !In(v.mn, {"mov", "add", "sub", "and", "or", "xor", "shl", "shr", "neg", "cpl"}))
        break;
    }
    if (o.use >= loop.back) continue;
    const CodeLine& u = code[o.use];
    if (u.kind != Ins || !In(u.mn, {"mov", "movb", "movbz", "movbs"}) || u.ops.size() != 2) continue;
    int through = 0, named = 0;
    for (const Operand& op : u.ops) {
      if (BaseOf(op) == rt) ++through;
      if (Mentions(op, rt)) ++named;
    }
    if (through != 1 || named != 1) continue;
    if (!RegDeadOnPaths(code, o.use, rt, at) || !AllFlagsUnread(code, o.shl, at)) continue;
    found.push_back(o);
  }
  return found;
}

// The first lines of the body, to the first label or jump: they run on
// every pass.
bool Straight(const Code& code, const Loop& loop, size_t line) {
  for (size_t i = NextReal(code, loop.head + 1); i < line; i = NextReal(code, i + 1))
    if (code[i].kind != Ins || !JumpTarget(code[i]).empty()) return false;
  return true;
}

// The loop's test moves onto the offset register rp where the index ri,
// stepped by the constant c at line k, serves nothing else: the index is
// no longer stepped, and is worked out from the offset behind the loop if
// it is read there. Only where the loop's tests bound the index so that no
// value it reaches wraps round when shifted: then the offset compares
// with the limit shifted as the index does with the limit, and shifted
// back is the index.
bool TestOnOffset(Code& code, const Loop& loop, size_t k, int ri, long c, int shift, const Operand& rp,
                  const std::map<std::string, size_t>& at, std::map<size_t, std::vector<CodeLine>>& after) {
  if (!loop.exit.empty() || !AllFlagsUnread(code, k, at)) return false;
  const CodeLine& jump = code[loop.back];
  size_t t = loop.back;
  do --t;
  while (t > loop.head && (code[t].gone || code[t].kind == Note));
  CodeLine& test = code[t];
  long limit = 0, lo = 0, hi = 0;
  if (jump.ops.size() != 2 || !In(jump.ops[0].text, {"ULE", "ULT", "UGT", "UGE", "EQ", "NE", "Z", "NZ"}) ||
      test.kind != Ins || test.mn != "cmp" || test.ops.size() != 2 || RegOf(test.ops[0]) != ri ||
      !ImmNumber(test.ops[1], limit) || !HeadRange(code, loop.head, loop.back, ri, lo, hi))
    return false;
  const long top = code[k].mn == "add" ? hi + c : hi;
  if ((code[k].mn == "sub" && lo < c) || (top << shift) > 0xFFFF || (limit << shift) > 0xFFFF) return false;
  std::vector<size_t> copies;  // copies of the index nothing reads
  for (size_t i = loop.head; i < loop.back; ++i) {
    const CodeLine& l = code[i];
    if (i == k || i == t || l.gone || l.kind != Ins) continue;
    const int to = l.mn == "mov" && l.ops.size() == 2 && RegOf(l.ops[1]) == ri ? RegOf(l.ops[0]) : -1;
    if (to > 0 && to != ri && RegDeadOnPaths(code, i, to, at) && FlagsUnread(code, i, at)) {
      copies.push_back(i);
      continue;
    }
    for (const Operand& op : l.ops)
      if (Mentions(op, ri)) return false;
  }
  if (!RegDeadOnPaths(code, loop.back, ri, at)) {
    if (!AllFlagsUnread(code, loop.back, at)) return false;
    const Operand reg = RegOp(ri);
    after[loop.back].push_back(Move(reg, rp));
    after[loop.back].push_back(Move(reg, ImmOp(shift)));
    SetIns(after[loop.back].back(), "shr", {reg, ImmOp(shift)});
  }
  code[k].gone = true;
  for (size_t i : copies) code[i].gone = true;
  SetIns(test, "cmp", {rp, ImmOp(limit << shift)});
  return true;
}

// The largest value register rv, which loop does not change, may hold in
// it: from a loop around it that changes rv in one place only, behind the
// inner loop, and whose tests bound rv at its head.
bool StepBound(const Code& code, const std::vector<Loop>& loops, const Loop& inner, int rv, long& most) {
  for (const Loop& outer : loops) {
    if (outer.head >= inner.head || outer.back <= inner.back) continue;
    for (size_t k = inner.back + 1; k < outer.back; ++k) {
      long lo = 0, hi = 0;
      if (!code[k].gone && code[k].kind == Ins && !code[k].ops.empty() && RegOf(code[k].ops[0]) == rv &&
          OnlyWriter(code, outer, k, rv) && HeadRange(code, outer.head, outer.back, rv, lo, hi)) {
        most = hi;
        return true;
      }
    }
  }
  return false;
}

// The line of shl Rt, #s right behind mov Rt, Ri at line m, or code.size().
size_t ShiftedCopy(const Code& code, size_t m, int ri, int s) {
  const CodeLine& c = code[m];
  if (c.gone || c.kind != Ins || c.frozen || c.mn != "mov" || c.ops.size() != 2 || RegOf(c.ops[1]) != ri)
    return code.size();
  const int rt = RegOf(c.ops[0]);
  const size_t sh = NextReal(code, m + 1);
  if (rt <= 0 || rt == ri || sh >= code.size() || code[sh].frozen || ShiftOf(code[sh], rt) != s) return code.size();
  return sh;
}

// In loop: the register kept at Ri << s by StrideOffsets, or -1. It is set
// so right in front of the head, and the loop changes it and Ri only by a
// pair of steps, op Rp, #(c << s) right before op Ri, #c: at every other
// line Rp is Ri << s modulo 65536.
int SteppedOffset(const Code& code, const Loop& loop, int& ri, int& s) {
  const size_t shl = Before(code, loop.head);
  if (shl >= code.size() || code[shl].kind != Ins || code[shl].mn != "shl" || code[shl].ops.size() != 2) return -1;
  const int rp = RegOf(code[shl].ops[0]);
  const size_t mov = Before(code, shl);
  if (rp <= 0 || mov >= code.size() || code[mov].kind != Ins || code[mov].ops.size() != 2) return -1;
  ri = RegOf(code[mov].ops[1]);
  s = ShiftOf(code[shl], rp);
  if (ri <= 0 || s == 0 || ShiftedCopy(code, mov, ri, s) != shl) return -1;
  for (size_t k = loop.head; k < loop.back; ++k) {
    const CodeLine& a = code[k];
    long d = 0, c = 0;
    if (a.gone || a.kind != Ins || !In(a.mn, {"add", "sub"}) || a.ops.size() != 2 || RegOf(a.ops[0]) != rp ||
        !ImmNumber(a.ops[1], d))
      continue;
    const size_t j = NextReal(code, k + 1);
    const CodeLine& b = code[j];
    if (b.kind == Ins && b.mn == a.mn && b.ops.size() == 2 && RegOf(b.ops[0]) == ri && ImmNumber(b.ops[1], c) &&
        ((c << s) & 0xFFFF) == d && OnlyWriter(code, loop, k, rp) && OnlyWriter(code, loop, j, ri))
      return rp;
    return -1;
  }
  return -1;
}

// Offsets computed again from the index in a loop that keeps one stepped.
bool KnownOffsets(Code& code) {
  const LabelMap& at = LabelAt(code);
  const Refs refs = LabelRefs(code);
  bool any = false;
  for (const Proc& p : Procs(code, true)) {
    if (!p.ok) continue;
    for (const Loop& loop : Loops(code, at, refs, p)) {
      int ri = 0, s = 0;
      const int rp = SteppedOffset(code, loop, ri, s);
      if (rp < 0) continue;
      for (size_t m = loop.head; m < loop.back; ++m) {
        const size_t sh = ShiftedCopy(code, m, ri, s);
        if (sh >= code.size() || RegOf(code[m].ops[0]) == rp || !AllFlagsUnread(code, sh, at)) continue;
        SetIns(code[m], "mov", {code[m].ops[0], RegOp(rp)});
        code[sh].gone = true;
        any = true;
      }
    }
  }
  return any;
}

}  // namespace

bool StrideOffsets(Code& code) {
  const LabelMap& at = LabelAt(code);
  const Refs refs = LabelRefs(code);
  std::map<size_t, std::vector<CodeLine>> after;  // line -> lines behind it
  std::vector<std::pair<size_t, size_t>> done;    // the loops changed: their lines stay as they are
  bool any = false;
  for (Proc& p : Procs(code, true)) {
    if (!p.ok) continue;
    std::vector<Loop> loops = Loops(code, at, refs, p);
    // The inner loops first: they run most often.
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
      const Loop& loop = *it;
      bool apart = true;
      for (const auto& [from, to] : done) apart = apart && (loop.back < from || loop.head > to);
      if (!apart || !AllFlagsUnread(code, loop.head - 1, at)) continue;
      for (size_t k = loop.head; k < loop.back; ++k) {
        CodeLine& step = code[k];
        // The one change of the index: add or sub Ri, #c or Rv.
        if (step.gone || step.kind != Ins || !In(step.mn, {"add", "sub"}) || step.ops.size() != 2) continue;
        const int ri = RegOf(step.ops[0]);
        const int rv = RegOf(step.ops[1]);
        long c = 0;
        if (ri <= 0 || rv == ri || rv == 0 || (rv < 0 && !ImmNumber(step.ops[1], c)) || !OnlyWriter(code, loop, k, ri))
          continue;
        if (rv >= 0 && !OnlyWriter(code, loop, code.size(), rv)) continue;
        std::vector<Offset> offsets = Offsets(code, loop, ri, at);
        // One shift for all; worth it when an offset is computed on every pass.
        bool every = false;
        for (const Offset& o : offsets) every = every || (o.shift == offsets[0].shift && Straight(code, loop, o.shl));
        if (!every) continue;
        const int shift = offsets[0].shift;
        std::vector<int> fresh;
        for (int r = 15; r > 0 && fresh.size() < (rv >= 0 ? 2u : 1u); --r)
          if (!p.used.count(r)) fresh.push_back(r);
        if (fresh.size() < (rv >= 0 ? 2u : 1u)) continue;
        for (int r : fresh) p.used.insert(r);
        const Operand rp = RegOp(fresh[0]);
        const Operand sh = ImmOp(shift);
        std::vector<CodeLine>& front = after[loop.head - 1];
        front.push_back(Move(rp, RegOp(ri)));
        front.push_back(Move(rp, sh));
        SetIns(front.back(), "shl", {rp, sh});
        CodeLine by = Move(rp, ImmOp((c << shift) & 0xFFFF));
        if (rv >= 0) {
          const Operand rq = RegOp(fresh[1]);
          front.push_back(Move(rq, RegOp(rv)));
          front.push_back(Move(rq, sh));
          SetIns(front.back(), "shl", {rq, sh});
          by = Move(rp, rq);
        }
        SetIns(by, step.mn, by.ops);
        after[k - 1].push_back(by);
        for (const Offset& o : offsets) {
          if (o.shift != shift) continue;
          if (o.mov < code.size()) code[o.mov].gone = true;
          code[o.shl].gone = true;
          CodeLine& u = code[o.use];
          std::vector<Operand> ops = u.ops;
          for (Operand& op : ops)
            if (BaseOf(op) >= 0) op = WithRegister(op, RegOf(rp));
          SetIns(u, u.mn, ops);
        }
        long most = c;  // the largest step
        if (rv < 0 || (step.mn == "add" && StepBound(code, loops, loop, rv, most)))
          TestOnOffset(code, loop, k, ri, most, shift, rp, at, after);
        done.push_back({loop.head, loop.back});
        any = true;
        break;
      }
    }
  }
  if (!after.empty()) Insert(code, {}, after);
  return KnownOffsets(code) || any;
}

}  // namespace RUKG
