// and Rn, #2^k / jmp EQ, L (a test of one bit) is jnb Rn.k, L (jb for
// NE), where neither Rn nor a flag is read behind: the general registers
// are bit-addressable, and the bit jumps leave the flags alone. Where Rn
// holds a copy of Rm on every way to the test, the bit of Rm is tested, and
// the copies may go (DeadMoves, right behind this pass).
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "codegen/optim/loops.h"

namespace RUKG {

namespace {

// An upper bound of the bytes of the lines from a to b (b excluded), or -1
// when one of them is not an instruction of known length (every C167
// instruction, and the assembler's jmp and call, take 2 or 4 bytes).
long MaxBytes(const Code& code, size_t a, size_t b) {
  long n = 0;
  for (size_t k = a; k < b; ++k) {
    const CodeLine& l = code[k];
    if (l.gone || l.kind == Note || l.kind == Label) continue;
    if (l.kind != Ins || l.mn.empty() || !std::islower(static_cast<unsigned char>(l.mn[0])) ||
        In(l.mn, {"org", "db", "dw", "ds", "even", "include", "cpu"}))
      return -1;
    n += 4;
  }
  return n;
}

// A power of two's exponent, or -1.
int BitOf(long m) {
  for (int k = 0; k < 16; ++k)
    if (m == 1L << k) return k;
  return -1;
}

// Do registers x and y hold the same value on every way to line i (before
// it)? Walks back to a copy of one into the other, through labels entered
// only by jumps and falling in; a label met again holds what the other ways
// show. Any line that may change either register (or the bank) ends it.
struct SameWalk {
  const Code& code;
  const Refs& refs;
  const std::map<std::string, size_t>& at;
  int x, y;
  std::set<size_t> labels;
  int steps = 0;
};

bool SameBefore(SameWalk& w, size_t i) {
  for (size_t k = Before(w.code, i); k < w.code.size(); k = Before(w.code, k)) {
    if (++w.steps > 200) return false;
    const CodeLine& l = w.code[k];
    if (l.kind == Label) {
      if (!w.labels.insert(k).second) return true;
      auto r = w.refs.find(l.label);
      if (r != w.refs.end())
        for (size_t j : r->second)
          if (JumpTarget(w.code[j]) != l.label || !SameBefore(w, j)) return false;
      const size_t p = Before(w.code, k);
      if (p >= w.code.size()) return false;
      const CodeLine& pl = w.code[p];
      if (pl.kind == Ins && (IsUncondJump(pl) || In(pl.mn, {"ret", "reti"}))) return true;  // not falling in
      continue;
    }
    if (l.kind != Ins || l.frozen || In(l.mn, {"call", "ret", "reti"})) return false;
    bool names = false;
    for (const Operand& op : l.ops) {
      if (op == "CP") return false;
      names = names || Mentions(op, w.x) || Mentions(op, w.y);
    }
    if (!names) continue;
    if (l.mn == "mov" && l.ops.size() == 2) {
      const int d = RegOf(l.ops[0]), f = RegOf(l.ops[1]);
      if ((d == w.x && f == w.y) || (d == w.y && f == w.x)) return true;
      if (d >= 0 && d != w.x && d != w.y && f >= 0) continue;  // a read
    }
    if (l.mn == "cmp" && l.ops.size() == 2 && RegOf(l.ops[0]) >= 0 && (IsImm(l.ops[1]) || RegOf(l.ops[1]) >= 0))
      continue;
    return false;
  }
  return false;
}

}  // namespace

bool BitTests(Code& code) {
  const LabelMap& at = LabelAt(code);
  const Refs refs = LabelRefs(code);
  bool any = false;
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& l = code[i];
    long m = 0;
    if (l.gone || l.kind != Ins || l.frozen || l.mn != "and" || l.ops.size() != 2 || !ImmNumber(l.ops[1], m))
      continue;
    const int r = RegOf(l.ops[0]), bit = BitOf(m);
    const size_t j = NextReal(code, i + 1);
    if (r < 0 || bit < 0 || j >= code.size()) continue;
    CodeLine& jump = code[j];
    if (jump.kind != Ins || jump.frozen || jump.mn != "jmp" || jump.ops.size() != 2) continue;
    const bool zero = In(jump.ops[0].text, {"EQ", "Z"});
    if (!zero && !In(jump.ops[0].text, {"NE", "NZ"})) continue;
    auto target = at.find(jump.ops[1].text);
    if (target == at.end()) continue;
    // jb and jnb reach 128 words back and 127 on from the next instruction.
    const size_t t = target->second;
    const long span = t > j ? MaxBytes(code, j + 1, t) : MaxBytes(code, t, j + 1);
    if (span < 0 || span > 248) continue;
    if (!RegDeadOnPaths(code, i, r, at) || !AllFlagsUnread(code, j, at) || !AllFlagsUnread(code, t, at)) continue;
    int reg = r;
    for (int y = 1; y <= 15; ++y) {
      SameWalk w{code, refs, at, r, y, {}, 0};
      if (y != r && SameBefore(w, i)) {
        reg = y;
        break;
      }
    }
    l.gone = true;
    SetIns(jump, zero ? "jnb" : "jb", {BitOp(reg, bit), jump.ops[1]});
    any = true;
  }
  return any;
}

}  // namespace RUKG
