// Multiplication by a constant: the generator loads the constant, multiplies
// (mulu takes 10 states) and fetches the product from MDL. With few 1 bits
// in the constant, shifts and adds of the factor give the same low word in
// fewer states and no more bytes:
//   mov Rc, #k / mulu Ra, Rc / mov Ra, MDL
// becomes, for k = 37 (100101b),
//   mov Rc, Ra / shl Ra, #3 / add Ra, Rc / shl Ra, #2 / add Ra, Rc
// MDL and MDH then keep what they held; that is sound only when nothing
// reads the product but the fetch itself (every read of MDL or MDH in the
// code follows an instruction that writes them, with no label between).
#include <map>
#include <string>
#include <vector>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool Md(std::string_view op) { return op == "MDL" || op == "MDH"; }

bool WritesMd(const CodeLine& l) {
  return IsMulDiv(l.mn) || (l.mn == "mov" && l.ops.size() == 2 && Md(l.ops[0].text));
}

// Divisions read MDL; any operand MDL or MDH but a move's destination is read.
bool ReadsMd(const CodeLine& l) {
  if (l.mn.rfind("div", 0) == 0) return true;
  for (size_t k = 0; k < l.ops.size(); ++k)
    if ((k > 0 || l.mn != "mov") && Md(l.ops[k].text)) return true;
  return false;
}

// Every read of MDL/MDH comes after a write of them in the same straight
// run of lines, so no read can see a product made elsewhere.
bool ReadsFollowWrites(const Code& code) {
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone) continue;
    if (l.kind == Fixed) {
      for (const std::string& n : Names(l.text))
        if (Md(n)) return false;
      continue;
    }
    if (l.kind != Ins || !ReadsMd(l)) continue;
    bool covered = false;
    for (size_t j = i; j-- > 0;) {
      const CodeLine& p = code[j];
      if (p.gone || p.kind == Note) continue;
      if (p.kind != Ins) break;
      if (WritesMd(p)) {
        covered = true;
        break;
      }
    }
    if (!covered) return false;
  }
  return true;
}

// The lines for Ra := Ra * k with Rc as the scratch register; empty when
// neither form is short enough.
// A line of the rewrite: the mnemonic and two operands.
struct Step {
  std::string mn;
  Operand to, from;
};

std::vector<Step> Lines(long k, const Operand& ra, const Operand& rc) {
  std::vector<int> ones;  // bit numbers of the 1 bits, highest first
  for (int b = 15; b >= 0; --b)
    if (k & (1L << b)) ones.push_back(b);
  if (ones.size() < 2) return {};
  auto shl = [&](std::vector<Step>& out, int n) {
    if (n > 0) out.push_back({"shl", ra, Operand("#" + std::to_string(n))});
  };
  // Horner: a shift by the gap to each further 1 bit, then an add.
  std::vector<Step> add = {{"mov", rc, ra}};
  for (size_t n = 1; n < ones.size(); ++n) {
    shl(add, ones[n - 1] - ones[n]);
    add.push_back({"add", ra, rc});
  }
  shl(add, ones.back());
  // One run of 1 bits, from bit a - 1 down to bit b: (x << (a - b) - x) << b.
  std::vector<Step> sub;
  const int a = ones.front() + 1, b = ones.back();
  if (static_cast<int>(ones.size()) == a - b && a < 16) {
    sub = {{"mov", rc, ra}};
    shl(sub, a - b);
    sub.push_back({"sub", ra, rc});
    shl(sub, b);
  }
  std::vector<Step> best = !sub.empty() && sub.size() < add.size() ? sub : add;
  // mov #k, mulu and the fetch: 10 bytes and 14 states; each line here 2 and 2.
  return best.size() <= 5 ? best : std::vector<Step>{};
}

}  // namespace

bool MulConst(Code& code) {
  if (!ReadsFollowWrites(code)) return false;
  const LabelMap& at = LabelAt(code);
  bool any = false;
  std::map<size_t, std::vector<CodeLine>> after;  // the lines beyond the third
  for (size_t p = 0; p < code.size(); ++p) {
    CodeLine& P = code[p];
    long k = 0;
    if (P.gone || P.kind != Ins || P.frozen || P.mn != "mov" || P.ops.size() != 2 || RegOf(P.ops[0]) < 0 ||
        !ImmNumber(P.ops[1], k))
      continue;
    const size_t q = NextReal(code, p + 1);
    if (q >= code.size()) continue;
    const size_t r = NextReal(code, q + 1);
    if (r >= code.size()) continue;
    CodeLine& Q = code[q];
    CodeLine& R = code[r];
    const Operand rc = P.ops[0];
    if (Q.kind != Ins || Q.frozen || Q.mn != "mulu" || Q.ops.size() != 2 || Q.ops[1] != rc) continue;
    const Operand ra = Q.ops[0];
    if (RegOf(ra) < 0 || ra == rc) continue;
    if (R.kind != Ins || R.frozen || R.mn != "mov" || R.ops.size() != 2 || R.ops[0] != ra || R.ops[1] != "MDL")
      continue;
    // The scratch register ends up holding a multiple of the factor, not k;
    // the last add or shift leaves Z as the fetch did, the other flags not.
    if (!RegDeadOnPaths(code, r, RegOf(rc), at) || !FlagsZeroOnly(code, r, at)) continue;
    const auto lines = Lines(k, ra, rc);
    if (lines.empty()) continue;
    SetIns(P, lines[0].mn, {lines[0].to, lines[0].from});
    SetIns(Q, lines[1].mn, {lines[1].to, lines[1].from});
    SetIns(R, lines[2].mn, {lines[2].to, lines[2].from});
    for (size_t n = 3; n < lines.size(); ++n) {
      CodeLine extra;
      extra.kind = Ins;
      SetIns(extra, lines[n].mn, {lines[n].to, lines[n].from});
      after[r].push_back(extra);
    }
    any = true;
  }
  if (!after.empty()) Insert(code, {}, after);
  return any;
}

}  // namespace RUKG
