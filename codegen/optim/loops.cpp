// The procedures of the held-back code and the loops the passes can take
// whole.
#include "codegen/optim/loops.h"

#include <algorithm>
#include <cstdlib>

namespace RUKG {

namespace {

Proc Scan(const Code& code, size_t from, size_t to) {
  Proc p;
  p.from = from;
  p.to = to;
  p.used.insert(0);
  // An interrupt procedure switches to its own bank first: its body is its
  // own bank, where R0 is no frame pointer but a register like the others.
  int depth = OwnBankFirst(code, from, to) ? -1 : 0;
  int cp = -1;  // the register that holds CP, for the line after mov Rx, CP
  for (size_t i = from; i < to; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note || l.kind == Label) continue;
    if (l.kind != Ins) {
      p.ok = false;
      continue;
    }
    if (l.ops.size() == 2 && l.ops[0] == "CP") depth += l.mn == "add" ? 1 : l.mn == "sub" ? -1 : 0;
    if (l.mn == "call" && depth <= 0) p.ok = false;
    // An output statement reads a variable of a bank below its own as
    // memory: mov Rx, CP, then [Rx+#d]; that register counts as named.
    if (cp >= 0) {
      for (size_t k = 1; k < l.ops.size(); ++k) {
        const Operand& op = l.ops[k];
        if (!Mentions(op, cp)) continue;
        const long d = op.kind == kOpDisp ? op.value : -1;
        const long r = (d - 65536 + 32 * depth) / 2;
        if (op.reg != cp || d < 0 || d % 2 != 0 || r > 15) p.ok = false;
        else if (r >= 0) p.used.insert(static_cast<int>(r));  // this procedure's own bank
      }
      if (RegOf(l.ops[0]) != cp || l.mn != "mov") p.ok = false;
      cp = -1;  // the address is used once and overwritten
    }
    for (size_t k = 0; k < l.ops.size(); ++k) {
      const Operand& op = l.ops[k];
      if (k > 0 && op == "CP") {
        cp = l.mn == "mov" && k == 1 ? RegOf(l.ops[0]) : -1;
        if (cp < 0) p.ok = false;  // registers of a bank read as memory some other way
      }
      for (int r = 1; r < 16; ++r)
        if (Mentions(op, r)) p.used.insert(r);
      if (depth == 0 && Mentions(op, 0) && !IsIndirect(op)) p.privFrame = false;
    }
  }
  if (cp >= 0) p.ok = false;
  return p;
}

// The loop whose head label stands at line h, if the pass can take it.
bool FindLoop(const Code& code, const std::map<std::string, size_t>& at, const Refs& refs, size_t h,
              Loop& loop) {
  const std::string& name = code[h].label;
  auto r = refs.find(name);
  if (!OwnLabel(name) || r == refs.end()) return false;
  const size_t back = r->second.back();  // the last line naming the head
  for (size_t i : r->second)
    if (i <= h || JumpTarget(code[i]) != name) return false;  // entered or named from elsewhere
  if (!IsCondJump(code[back]) || code[back].mn != "jmp") return false;
  // The labels behind the jump back: where the loop is left.
  std::set<std::string> behind;
  for (size_t k = NextReal(code, back + 1); k < code.size() && code[k].kind == Label; k = NextReal(code, k + 1))
    behind.insert(code[k].label);
  std::string exit;
  for (size_t i = h; i <= back; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if (l.kind == Label) {
      // Nothing outside may jump into the loop or name its labels.
      auto in = refs.find(l.label);
      if (in != refs.end())
        for (size_t j : in->second)
          if (j < h || j > back) return false;
      continue;
    }
    if (l.kind != Ins || l.frozen || !LoopInstruction(l.mn)) return false;
    for (const Operand& op : l.ops)
      if (op == "CP" || op == "SP" || op == "PSW") return false;
    const std::string target = JumpTarget(l);
    if (target.empty()) continue;
    auto t = at.find(target);
    if (t != at.end() && t->second >= h && t->second <= back) continue;
    if (!behind.count(target) || (!exit.empty() && exit != target)) return false;
    exit = target;
  }
  loop.head = h;
  loop.back = back;
  loop.exit = exit;
  return true;
}

}  // namespace

Refs LabelRefs(const Code& code) {
  Refs refs;
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note || l.kind == Label) continue;
    if (l.kind == Fixed) {
      for (const std::string& n : Names(l.text)) refs[n].push_back(i);
      continue;
    }
    for (const Operand& op : l.ops)
      for (const std::string& n : Names(op.text)) refs[n].push_back(i);
  }
  return refs;
}

bool OnlyWriter(const Code& code, const Loop& loop, size_t i, int r) {
  for (size_t j = loop.head; j <= loop.back; ++j) {
    const CodeLine& l = code[j];
    if (j == i || l.gone || l.kind != Ins || l.ops.empty()) continue;
    for (const Operand& op : l.ops)
      if (Mentions(op, r) && Moves(op)) return false;
    // cmp, jb and jnb only read their first operand.
    if (!ReadsFirstOnly(l.mn) && !IsPointer(l.ops[0]) && Mentions(l.ops[0], r)) return false;
  }
  return true;
}

CodeLine Move(const Operand& to, const Operand& from) {
  CodeLine l;
  l.kind = Ins;
  SetIns(l, "mov", {to, from});
  return l;
}

std::vector<Proc> Procs(const Code& code, bool scan) {
  std::vector<Proc> procs;
  size_t start = 0;
  for (size_t i = 0; i <= code.size(); ++i) {
    if (i == code.size() || (!code[i].gone && code[i].kind == Label && !OwnLabel(code[i].label))) {
      if (i > start) {
        Proc p;
        if (scan) p = Scan(code, start, i);
        p.from = start;
        p.to = i;
        procs.push_back(p);
      }
      start = i;
    }
  }
  return procs;
}

std::vector<Loop> Loops(const Code& code, const std::map<std::string, size_t>& at, const Refs& refs, const Proc& p) {
  std::vector<Loop> loops;
  for (size_t h = p.from + 1; h < p.to; ++h) {
    Loop loop;
    if (!code[h].gone && code[h].kind == Label && FindLoop(code, at, refs, h, loop)) loops.push_back(loop);
  }
  std::stable_sort(loops.begin(), loops.end(),
                   [](const Loop& a, const Loop& b) { return a.back - a.head > b.back - b.head; });
  return loops;
}

}  // namespace RUKG
