// Stores into a frame slot that no path reads again: every path from the
// store writes the slot anew or returns (a frame lives until its procedure
// returns) before anything could read it. Anything that could read the
// frame some other way (a call, another register bank, R0 copied or moved,
// an access through another register, a line the pass does not know) counts
// as a read.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

const size_t kLimit = 400;  // lines followed from one store before giving up

enum Use { Reads, Writes, Neither };

// private: no line of the procedure makes a pointer from its frame
// pointer, so a pointer in another register never reaches its frame.
Use SlotUse(const CodeLine& l, const Operand& slot, bool priv) {
  if (!MemoryThroughOperands(l.mn) || l.frozen) return Reads;
  for (size_t k = 0; k < l.ops.size(); ++k) {
    const Operand& op = l.ops[k];
    if (op == "CP" || op == "SP") return Reads;
    if (Mentions(op, 0) && !IsIndirect(op)) return Reads;  // R0 copied or changed
    if (IsPointer(op) && op != slot) {
      // Another frame slot is another word; any other pointer may reach this one.
      const bool frame = op.kind == kOpDisp && op.reg == 0;
      if (!frame && !(priv && IsIndirect(op) && op.reg != 0)) return Reads;
    }
  }
  if (l.mn == "mov" && l.ops.size() == 2 && l.ops[0] == slot && l.ops[1] != slot) return Writes;
  for (const Operand& op : l.ops)
    if (op == slot) return Reads;
  return Neither;
}

// For each line: does the procedure it belongs to (from a label that is not
// the compiler's own to its return) make a pointer from R0 in its own
// register bank? Lines in another bank (between add CP and the call or sub
// CP that leaves it) do not count: there R0 is the callee's.
std::vector<bool> PointerFromFrame(const Code& code) {
  std::vector<bool> taken(code.size(), true);
  size_t start = 0;
  bool any = false;
  int depth = 0;
  auto close = [&](size_t end) {
    for (size_t k = start; k < end; ++k) taken[k] = any;
  };
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if ((l.kind == Label && !OwnLabel(l.label)) || l.kind == Fixed) {
      close(i);
      start = i;
      any = l.kind == Fixed;
      // An interrupt procedure's body is its own bank: R0 there is no frame pointer.
      depth = l.kind == Label && OwnBankFirst(code, i, code.size()) ? -1 : 0;
      continue;
    }
    if (l.kind != Ins) continue;
    if (l.ops.size() == 2 && l.ops[0] == "CP") depth += l.mn == "add" ? 1 : l.mn == "sub" ? -1 : 0;
    if (l.mn == "call" && !SerialCall(l)) depth = 0;  // the callee has left its bank
    if (depth != 0 || l.frozen) continue;
    for (size_t k = 1; k < l.ops.size(); ++k)
      if (Mentions(l.ops[k], 0) && !IsIndirect(l.ops[k])) any = true;
  }
  close(code.size());
  return taken;
}

}  // namespace

bool DeadStores(Code& code) {
  const std::vector<bool> pointers = PointerFromFrame(code);
  const LabelMap& at = LabelAt(code);
  bool any = false;
  // Lines seen from the current store: seen[i] == stamp.
  std::vector<uint32_t> seen(code.size(), 0);
  uint32_t stamp = 0;
  std::map<size_t, std::vector<CodeLine>> notes;  // -db1: notes in front of the line after
  for (size_t s = 0; s < code.size(); ++s) {
    CodeLine& st = code[s];
    if (st.gone || st.kind != Ins || st.frozen || st.mn != "mov" || st.ops.size() != 2) continue;
    const Operand slot = st.ops[0];
    if (slot.kind != kOpDisp || slot.reg != 0 || RegOf(st.ops[1]) < 0) continue;
    if (!FlagsDead(code, s, false)) continue;
    // Follow every path from the store.
    std::vector<size_t> todo = {s + 1};
    ++stamp;
    size_t steps = 0;
    bool live = false;
    size_t first = s;  // the first line a path from the store reaches
    std::vector<size_t> inmem;  // -db1: notes on the paths that say the slot is in memory again
    while (!todo.empty() && !live) {
      size_t i = todo.back();
      todo.pop_back();
      for (; i < code.size(); ++i) {
        if (seen[i] == stamp || ++steps > kLimit) {
          live = live || steps > kLimit;
          break;
        }
        seen[i] = stamp;
        first = std::min(first, i);
        const CodeLine& l = code[i];
        if (l.kind == Note && !l.gone && l.text == ";@inmem " + slot.text) inmem.push_back(i);
        if (l.gone || l.kind == Note || l.kind == Label) continue;
        if (l.kind == Fixed) {
          live = true;
          break;
        }
        if (l.mn == "ret") break;  // the frame ends
        if (l.mn == "sub" && l.ops.size() == 2 && l.ops[0] == "CP") {
          const size_t r = NextReal(code, i + 1);
          if (r < code.size() && code[r].kind == Ins && code[r].mn == "ret") break;
        }
        const std::string target = JumpTarget(l);
        if (!target.empty()) {
          auto t = at.find(target);
          if (t == at.end()) {
            live = true;
            break;
          }
          todo.push_back(t->second);
          if (IsUncondJump(l)) break;
          continue;
        }
        const Use u = SlotUse(l, slot, !pointers[s]);
        if (u == Reads) {
          live = true;
          break;
        }
        if (u == Writes) break;
      }
      // A path that runs off the end of the code may read the slot there.
      if (i >= code.size()) live = true;
    }
    if (live) continue;
    st.gone = true;
    any = true;
    if (Facts.notes) {
      // -db1: the slot no longer holds the variable's value.
      st = CodeLine{};
      st.text = ";@unavail " + slot.text;
      // In a loop the next pass runs the lines in front of the store with
      // the slot stale too: from the first of them on.
      if (first < s && first > 0) notes[first - 1].push_back(st);
      // A register's value stored back behind a loop was this store: the
      // slot stays stale from here on.
      for (size_t n : inmem) code[n].gone = true;
    }
  }
  if (!notes.empty()) Insert(code, {}, notes);
  return any;
}

}  // namespace RUKG
