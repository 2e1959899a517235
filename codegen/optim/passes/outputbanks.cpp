// An output statement runs in the register bank above its procedure's
// (push PSW / bclr IEN / add CP, #32 / nop / ... / sub CP, #32 / pop PSW),
// so that the serial routines find their registers free; it reads the
// procedure's variables in registers, and its frame pointer, from the bank
// below through memory (mov Rx, CP / mov Rx, [Rx+#65504+2n]). Where every
// register the statement and the routines write is dead after it and it
// reads no other register it has not written itself, it runs in its
// procedure's own bank: the bank switch and the nop the chip needs after it
// go, and each read of the bank below is a read of the register itself. Interrupts stay off around it as
// before, and pop PSW gives the flags back as before. Run last: the other
// passes take a serial call to leave every register but R1 alone, which
// only holds inside the output bank.
#include <vector>

#include "codegen/optim/lines.h"
#include "sprocs/SProcs.h"

namespace RUKG {

namespace {

bool Is(const CodeLine& l, std::string_view mn, std::initializer_list<std::string_view> ops) {
  if (!Plain(l) || l.mn != mn || l.ops.size() != ops.size()) return false;
  size_t k = 0;
  for (std::string_view op : ops)
    if (l.ops[k++] != op) return false;
  return true;
}

bool BankSwitch(const CodeLine& l, std::string_view mn) { return Is(l, mn, {"CP", "#32"}); }

// The registers line l reads, and (into written) those it writes; false
// when it is no line an output statement can keep in another bank.
bool Uses(const CodeLine& l, uint16_t& read, uint16_t& written) {
  if (SerialCall(l)) {
    if (l.ops[0] != "writeln") {
      read |= 1u << 1;
      written |= SProcs::kSerialRegs;
    }
    return true;
  }
  if (!JumpTarget(l).empty() || !RegistersKnown(l.mn) || In(l.mn, {"push", "pop"})) return false;
  for (size_t k = 0; k < l.ops.size(); ++k) {
    const Operand& op = l.ops[k];
    if (op == "CP") return false;
    const bool whole = k == 0 && op.kind == kOpReg && WritesWholeFirst(l.mn);
    if (!whole) read |= op.regs;
    const bool reg = op.kind == kOpReg || op.kind == kOpByteReg || op.kind == kOpBit;
    if (k == 0 && reg && !LeavesOperands(l.mn) && !ReadsFirstOnly(l.mn)) written |= op.regs;
    if (Moves(op)) written |= op.regs;
  }
  return true;
}

// mov Rx, CP / mov Rx, [Rx+#d] at line k: the statement reads register n
// of the bank below, (d - 65504) / 2, through memory; -1 when no such pair.
int BelowRead(const Code& code, size_t k, size_t& m) {
  const CodeLine& l = code[k];
  m = NextReal(code, k + 1);
  if (!Plain(l) || l.mn != "mov" || l.ops.size() != 2 || l.ops[1] != "CP" || RegOf(l.ops[0]) < 0 || m >= code.size())
    return -1;
  const CodeLine& r = code[m];
  long d = 0;
  const int x = RegOf(l.ops[0]);
  if (!Plain(r) || r.mn != "mov" || r.ops.size() != 2 || RegOf(r.ops[0]) != x || r.ops[1].kind != kOpDisp ||
      r.ops[1].reg != x || !DispNumber(r.ops[1], d) || d < 65504 || d % 2 != 0)
    return -1;
  return static_cast<int>((d - 65504) / 2);
}

// A read of the bank below, as it becomes in the same bank: line k goes,
// line m is mov Rx, Rn (or goes too when x is n).
struct Rewrite {
  size_t k, m;
  int x, n;
};

// The statement from the nop at line n: the line of its sub CP, #32, the
// registers it writes and the reads of the bank below; 0 when it cannot
// leave the output bank.
size_t Statement(const Code& code, size_t n, uint16_t& written, std::vector<Rewrite>& below) {
  written = 0;
  below.clear();
  uint16_t valid = 0;  // registers holding what the statement put there or took from below
  for (size_t k = NextReal(code, n + 1); k < code.size(); k = NextReal(code, k + 1)) {
    const CodeLine& l = code[k];
    if (BankSwitch(l, "sub")) return k;
    size_t m = 0;
    const int r = BelowRead(code, k, m);
    if (r >= 0) {
      // The register below is the same register once the bank stays, as
      // long as the statement has not changed it.
      const int x = RegOf(l.ops[0]);
      if ((written >> r & 1u) != 0) return 0;
      below.push_back(Rewrite{k, m, x, r});
      valid |= static_cast<uint16_t>(1u << x);
      if (x != r) written |= static_cast<uint16_t>(1u << x);
      k = m;
      continue;
    }
    uint16_t read = 0, w = 0;
    if (!Plain(l) || !Uses(l, read, w)) return 0;
    // A register read before the statement wrote it would be the output
    // bank's (whatever it held), or this one's when the bank stays.
    if ((read & ~valid) != 0) return 0;
    written |= w;
    valid |= w;
    if (SerialCall(l)) valid &= static_cast<uint16_t>(~SProcs::kSerialRegs);
  }
  return 0;
}

}  // namespace

bool OutputBanks(Code& code) {
  const LabelMap& at = LabelAt(code);
  bool any = false;
  for (size_t i = 0; i < code.size(); ++i) {
    if (!BankSwitch(code[i], "add")) continue;
    const size_t b = Before(code, i);
    const size_t p = b < code.size() ? Before(code, b) : code.size();
    const size_t n = NextReal(code, i + 1);
    if (p >= code.size() || !Is(code[b], "bclr", {"IEN"}) || !Is(code[p], "push", {"PSW"}) || n >= code.size() ||
        !Is(code[n], "nop", {}))
      continue;
    uint16_t written = 0;
    std::vector<Rewrite> below;
    const size_t end = Statement(code, n, written, below);
    const size_t q = end == 0 ? code.size() : NextReal(code, end + 1);
    if (q >= code.size() || !Is(code[q], "pop", {"PSW"}) || (written & 1u) != 0) continue;
    bool dead = true;
    for (int r = 1; r < 16 && dead; ++r)
      if ((written >> r & 1u) != 0) dead = RegDeadOnPaths(code, q, r, at);
    if (!dead) continue;
    code[i].gone = code[n].gone = code[end].gone = true;
    for (const Rewrite& w : below) {
      code[w.k].gone = true;
      if (w.x == w.n) code[w.m].gone = true;
      else SetIns(code[w.m], "mov", {RegOp(w.x), RegOp(w.n)});
    }
    any = true;
  }
  return any;
}

}  // namespace RUKG
