// A variable a loop reads and writes through memory on every pass (a frame
// slot, or a module variable where nothing else can change memory) moves
// into a register the procedure does not use for the length of the loop:
// the register is loaded in front of the loop's head and, when the loop
// writes the variable, stored back where the loop is left. Inside the loop
// the variable's operand names the register instead; the other passes then
// drop the moves between it and the generator's scratch registers.
//
// Only loops the passes can see whole qualify: one entry (falling into the
// head), one way out (behind the jump back), and nothing inside that could
// reach the variable by another name or leave the register bank: no call,
// return, bank or stack change, page override or VERBATIM line, and for a
// module variable no access through a pointer (an index outside an array
// reaches the words beside it). The register must be one the procedure
// names nowhere and that no code reads from another bank.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/optim/loops.h"

namespace RUKG {

namespace {

// A word the loop only stores, with mov word, Rx, on every pass after its
// last label, and Rx unchanged from there to the jump back: the store can
// wait until the loop is left (the loop has no other way out). Its line,
// or code.size().
size_t SinkableStore(const Code& code, const Loop& loop, const Operand& word,
                     const std::map<std::string, size_t>& at) {
  if (!loop.exit.empty()) return code.size();
  size_t c = code.size();
  int mentions = 0;
  for (size_t i = loop.head; i <= loop.back; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind != Ins) continue;
    for (const Operand& op : l.ops)
      if (op.text.find(word.text) != std::string::npos) {
        c = i;
        ++mentions;
      }
  }
  if (mentions != 1) return code.size();
  const CodeLine& store = code[c];
  const int rx = store.ops.size() == 2 && store.ops[0] == word ? RegOf(store.ops[1]) : -1;
  if (store.mn != "mov" || rx < 0 || store.frozen || !FlagsUnread(code, c, at)) return code.size();
  for (size_t i = c + 1; i < loop.back; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if (l.kind != Ins) return code.size();
    for (const Operand& op : l.ops)
      if (Mentions(op, rx) && Moves(op))
        return code.size();
    if (l.mn != "cmp" && !l.ops.empty() && !IsPointer(l.ops[0]) && Mentions(l.ops[0], rx)) return code.size();
  }
  return c;
}

// The words of the loop worth a register (or a store behind it), the most
// used first.
std::vector<Operand> Candidates(const Code& code, const Loop& loop, const Proc& p,
                                    const std::map<std::string, size_t>& at) {
  std::map<std::string, std::pair<int, Operand>> count;  // text -> mentions, the operand
  for (size_t i = loop.head; i <= loop.back; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind != Ins) continue;
    for (const Operand& op : l.ops)
      if (ModuleWord(op) || FrameSlot(op) >= 0) {
        auto c = count.try_emplace(op.text, 0, op).first;
        ++c->second.first;
      }
  }
  const std::vector<Span> spans = PointerSpans(code, loop.head, loop.back);
  std::vector<std::pair<int, std::string>> ranked;  // -mentions, the text
  for (const auto& [word, mentions] : count) {
    const auto& [n, w] = mentions;
    const bool frame = FrameSlot(w) >= 0;
    // A frame slot costs two states more than a register each time; a
    // module variable only when the register saves a move.
    if (n < (frame ? 1 : 2) && SinkableStore(code, loop, w, at) >= code.size()) continue;
    if (frame ? !p.privFrame : Facts.asyncMemory) continue;
    const long addr = frame ? 0 : w.value;
    if (!frame) {
      bool reached = false;
      for (const Span& s : spans) reached = reached || (s.lo <= addr + 1 && addr <= s.hi);
      if (reached) continue;
    }
    // Every mention is the whole word, in a word instruction; no other
    // operand reaches one of its bytes.
    bool clean = true;
    for (size_t i = loop.head; i <= loop.back && clean; ++i) {
      const CodeLine& l = code[i];
      if (l.gone || l.kind != Ins) continue;
      for (const Operand& op : l.ops) {
        if (op == word) {
          clean = clean && !ByteOp(l.mn) && l.mn.rfind("j", 0) != 0 && l.mn != "bset" && l.mn != "bclr";
        } else if (op.text.find(word) != std::string::npos) {
          clean = false;
        } else if (frame && FrameSlot(op) >= 0) {
          clean = clean && std::labs(FrameSlot(op) - FrameSlot(w)) >= 2;
        } else if (!frame && IsAbsolute(op)) {
          clean = clean && std::labs(op.value - addr) >= 2;
        }
      }
    }
    if (clean) ranked.push_back({-n, word});
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<Operand> words;
  for (const auto& r : ranked) words.push_back(count.at(r.second).second);
  return words;
}

// -db1: a note on where the variable at word is from here on.
CodeLine WhereNote(const std::string& what, const Operand& word, const Operand& reg = Operand()) {
  CodeLine l;
  l.kind = Note;
  l.text = ";@" + what + " " + word.text + (reg.text.empty() ? "" : " " + reg.text);
  return l;
}

bool Writes(const CodeLine& l, const Operand& word) {
  return !l.ops.empty() && l.ops[0] == word && l.mn != "cmp";
}

}  // namespace

bool Promote(Code& code) {
  const LabelMap& at = LabelAt(code);
  const Refs refs = LabelRefs(code);
  std::map<size_t, std::vector<CodeLine>> stores, loads;  // line -> lines behind it
  bool any = false;
  for (Proc& p : Procs(code, true)) {
    if (!p.ok) continue;
    // The outer loops first: their registers then serve the inner ones too.
    for (const Loop& loop : Loops(code, at, refs, p)) {
      // The loads in front of the head and the stores behind the loop change
      // Z, N and E: no path may read them there.
      if (!FlagsUnread(code, loop.head - 1, at) || !FlagsUnread(code, loop.back, at)) continue;
      std::vector<Operand> words = Candidates(code, loop, p, at);
      std::string exitLabel;  // the stores' label, once a jump needs it
      for (const Operand& word : words) {
        const size_t c = SinkableStore(code, loop, word, at);
        if (c < code.size()) {
          // No register needed: the value is still in the stored one.
          if (Facts.notes) loads[loop.head - 1].push_back(WhereNote("unavail", word));
          stores[loop.back].push_back(Move(word, code[c].ops[1]));
          if (Facts.notes) stores[loop.back].push_back(WhereNote("inmem", word));
          code[c].gone = true;
          any = true;
          continue;
        }
        int reg = -1;
        for (int r = 15; r > 0 && reg < 0; --r)
          if (!p.used.count(r)) reg = r;
        if (reg < 0) break;
        p.used.insert(reg);
        any = true;
        const Operand rp = RegOp(reg);
        bool written = false;
        for (size_t i = loop.head; i <= loop.back; ++i) {
          CodeLine& l = code[i];
          if (l.gone || l.kind != Ins) continue;
          written = written || Writes(l, word);
          std::vector<Operand> ops = l.ops;
          bool hit = false;
          for (Operand& op : ops)
            if (op == word) {
              op = rp;
              hit = true;
            }
          if (hit) SetIns(l, l.mn, ops);
        }
        loads[loop.head - 1].push_back(Move(rp, word));
        if (!written) continue;
        if (Facts.notes) loads[loop.head - 1].push_back(WhereNote("inreg", word, rp));
        if (!loop.exit.empty() && exitLabel.empty()) {
          exitLabel = LabelName(Facts.nextLabel++);
          CodeLine label;
          label.kind = Label;
          label.label = exitLabel;
          label.text = exitLabel + ":";
          stores[loop.back].push_back(label);
          for (size_t i = loop.head; i <= loop.back; ++i)
            if (!code[i].gone && code[i].kind == Ins && JumpTarget(code[i]) == loop.exit) {
              std::vector<Operand> ops = code[i].ops;
              ops.back() = Operand(exitLabel);
              SetIns(code[i], code[i].mn, ops);
            }
        }
        stores[loop.back].push_back(Move(word, rp));
        if (Facts.notes) stores[loop.back].push_back(WhereNote("inmem", word));
      }
    }
  }
  // Behind one line, a loop's stores come before the next loop's loads.
  for (auto& [line, ls] : loads) {
    std::vector<CodeLine>& s = stores[line];
    s.insert(s.end(), ls.begin(), ls.end());
  }
  if (!stores.empty()) Insert(code, {}, stores);
  return any;
}

}  // namespace RUKG
