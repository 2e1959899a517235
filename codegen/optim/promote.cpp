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

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool In(const std::string& mn, std::initializer_list<const char*> set) {
  for (const char* s : set)
    if (mn == s) return true;
  return false;
}

bool ByteOp(const std::string& mn) {
  return In(mn, {"movb", "movbz", "movbs", "addb", "subb", "andb", "orb", "xorb", "cmpb", "negb", "cplb",
                 "addcb", "subcb", "shlb", "shrb"});
}

// Instructions a promoted loop may hold.
bool LoopIns(const std::string& mn) {
  return In(mn, {"mov", "add", "sub", "and", "or", "xor", "shl", "shr", "cmp", "neg", "cpl", "mul", "mulu",
                 "div", "divu", "jmp", "jb", "jnb", "bset", "bclr", "nop", "movb", "movbz", "movbs", "addb",
                 "subb", "andb", "orb", "xorb", "cmpb", "addc", "subc"});
}


// A procedure: the lines from a label other code can name to the next one.
struct Proc {
  size_t from = 0, to = 0;
  bool ok = true;        // no VERBATIM line, no call in its own bank, no register read through CP
  bool privFrame = true;  // R0 never copied or changed in its own bank
  std::set<int> used;    // registers it names
};

Proc Scan(const Code& code, size_t from, size_t to) {
  Proc p;
  p.from = from;
  p.to = to;
  p.used.insert(0);
  int depth = 0;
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
        const std::string& op = l.ops[k];
        if (!Mentions(op, cp)) continue;
        const size_t plus = op.find("+#");
        const long d = plus == std::string::npos ? -1 : std::strtol(op.c_str() + plus + 2, nullptr, 10);
        const long r = (d - 65536 + 32 * depth) / 2;
        if (op[0] != '[' || RegOf(op.substr(1, plus - 1)) != cp || d < 0 || d % 2 != 0 || r > 15) p.ok = false;
        else if (r >= 0) p.used.insert(static_cast<int>(r));  // this procedure's own bank
      }
      if (RegOf(l.ops[0]) != cp || l.mn != "mov") p.ok = false;
      cp = -1;  // the address is used once and overwritten
    }
    for (size_t k = 0; k < l.ops.size(); ++k) {
      const std::string& op = l.ops[k];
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

struct Loop {
  size_t head = 0, back = 0;  // the head's label line, the conditional jump back
  std::string exit;           // the label behind the loop the body's exits jump to ("" none)
};

// The lines that name each label (jumps, and anything else naming it).
using Refs = std::map<std::string, std::vector<size_t>>;

Refs LabelRefs(const Code& code) {
  Refs refs;
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note || l.kind == Label) continue;
    if (l.kind == Fixed) {
      for (const std::string& n : Names(l.text)) refs[n].push_back(i);
      continue;
    }
    for (const std::string& op : l.ops)
      for (const std::string& n : Names(op)) refs[n].push_back(i);
  }
  return refs;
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
    if (l.kind != Ins || l.frozen || !LoopIns(l.mn)) return false;
    for (const std::string& op : l.ops)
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

// A word the loop only stores, with mov word, Rx, on every pass after its
// last label, and Rx unchanged from there to the jump back: the store can
// wait until the loop is left (the loop has no other way out). Its line,
// or code.size().
size_t SinkableStore(const Code& code, const Loop& loop, const std::string& word,
                     const std::map<std::string, size_t>& at) {
  if (!loop.exit.empty()) return code.size();
  size_t c = code.size();
  int mentions = 0;
  for (size_t i = loop.head; i <= loop.back; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind != Ins) continue;
    for (const std::string& op : l.ops)
      if (op.find(word) != std::string::npos) {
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
    for (const std::string& op : l.ops)
      if (Mentions(op, rx) && (op.find("+]") != std::string::npos || op.find("[-") != std::string::npos))
        return code.size();
    if (l.mn != "cmp" && !l.ops.empty() && l.ops[0][0] != '[' && Mentions(l.ops[0], rx)) return code.size();
  }
  return c;
}

// The words of the loop worth a register (or a store behind it), the most
// used first.
std::vector<std::string> Candidates(const Code& code, const Loop& loop, const Proc& p,
                                    const std::map<std::string, size_t>& at) {
  std::map<std::string, int> count;
  for (size_t i = loop.head; i <= loop.back; ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind != Ins) continue;
    for (const std::string& op : l.ops)
      if (ModuleWord(op) || FrameSlot(op) >= 0) ++count[op];
  }
  const std::vector<Span> spans = PointerSpans(code, loop.head, loop.back);
  std::vector<std::pair<int, std::string>> ranked;
  for (const auto& [word, n] : count) {
    const bool frame = FrameSlot(word) >= 0;
    // A frame slot costs two states more than a register each time; a
    // module variable only when the register saves a move.
    if (n < (frame ? 1 : 2) && SinkableStore(code, loop, word, at) >= code.size()) continue;
    if (frame ? !p.privFrame : Facts.asyncMemory) continue;
    if (!frame) {
      const long at = std::strtol(word.c_str(), nullptr, 16);
      bool reached = false;
      for (const Span& s : spans) reached = reached || (s.lo <= at + 1 && at <= s.hi);
      if (reached) continue;
    }
    // Every mention is the whole word, in a word instruction; no other
    // operand reaches one of its bytes.
    bool clean = true;
    for (size_t i = loop.head; i <= loop.back && clean; ++i) {
      const CodeLine& l = code[i];
      if (l.gone || l.kind != Ins) continue;
      for (const std::string& op : l.ops) {
        if (op == word) {
          clean = clean && !ByteOp(l.mn) && l.mn.rfind("j", 0) != 0 && l.mn != "bset" && l.mn != "bclr";
        } else if (op.find(word) != std::string::npos) {
          clean = false;
        } else if (frame && FrameSlot(op) >= 0) {
          clean = clean && std::labs(FrameSlot(op) - FrameSlot(word)) >= 2;
        } else if (!frame && IsAbsolute(op)) {
          clean = clean && std::labs(std::strtol(op.c_str(), nullptr, 16) - std::strtol(word.c_str(), nullptr, 16)) >= 2;
        }
      }
    }
    if (clean) ranked.push_back({-n, word});
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> words;
  for (const auto& r : ranked) words.push_back(r.second);
  return words;
}

bool Writes(const CodeLine& l, const std::string& word) {
  return !l.ops.empty() && l.ops[0] == word && l.mn != "cmp";
}

// Does line i hold the only write of register r in the loop?
bool OnlyWriter(const Code& code, const Loop& loop, size_t i, int r) {
  for (size_t j = loop.head; j <= loop.back; ++j) {
    const CodeLine& l = code[j];
    if (j == i || l.gone || l.kind != Ins || l.ops.empty()) continue;
    for (const std::string& op : l.ops)
      if (Mentions(op, r) && (op.find("+]") != std::string::npos || op.find("[-") != std::string::npos)) return false;
    if (l.mn != "cmp" && l.ops[0][0] != '[' && Mentions(l.ops[0], r)) return false;
  }
  return true;
}

CodeLine Move(const std::string& to, const std::string& from) {
  CodeLine l;
  l.kind = Ins;
  SetIns(l, "mov", {to, from});
  return l;
}

// The procedures: from each label other code can name to the next; with
// scan, also what they hold (otherwise only where they stand).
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

// The loops of procedure p the passes can take, the outer ones first.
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

}  // namespace

bool HoistConstants(Code& code) {
  const std::map<std::string, size_t> at = LabelLines(code);
  const Refs refs = LabelRefs(code);
  std::map<size_t, std::vector<CodeLine>> loads;  // line -> lines behind it
  bool any = false;
  // No code reads the register from another bank in the middle of a loop,
  // so any procedure will do.
  for (const Proc& p : Procs(code, false)) {
    for (const Loop& loop : Loops(code, at, refs, p)) {
      if (!FlagsUnread(code, loop.head - 1, at)) continue;
      // Constants the body's first lines load into a register that nothing
      // else in the loop writes: loaded once, in front of the head.
      std::set<int> seen;
      for (size_t i = NextReal(code, loop.head + 1); i < loop.back; i = NextReal(code, i + 1)) {
        CodeLine& l = code[i];
        if (l.kind != Ins || !JumpTarget(l).empty()) break;
        long v = 0;
        const int rc = l.ops.size() == 2 ? RegOf(l.ops[0]) : -1;
        if (l.mn == "mov" && rc > 0 && ImmNumber(l.ops[1], v) && !seen.count(rc) && OnlyWriter(code, loop, i, rc) &&
            FlagsUnread(code, i, at)) {
          loads[loop.head - 1].push_back(Move(l.ops[0], l.ops[1]));
          l.gone = true;
          any = true;
          continue;
        }
        for (const std::string& op : l.ops)
          for (int r = 0; r < 16; ++r)
            if (Mentions(op, r)) seen.insert(r);
      }
    }
  }
  if (!loads.empty()) Insert(code, {}, loads);
  return any;
}

bool Promote(Code& code, ModuleFacts& facts) {
  const std::map<std::string, size_t> at = LabelLines(code);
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
      std::vector<std::string> words = Candidates(code, loop, p, at);
      std::string exitLabel;  // the stores' label, once a jump needs it
      for (const std::string& word : words) {
        const size_t c = SinkableStore(code, loop, word, at);
        if (c < code.size()) {
          // No register needed: the value is still in the stored one.
          stores[loop.back].push_back(Move(word, code[c].ops[1]));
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
        const std::string rp = "R" + std::to_string(reg);
        bool written = false;
        for (size_t i = loop.head; i <= loop.back; ++i) {
          CodeLine& l = code[i];
          if (l.gone || l.kind != Ins) continue;
          written = written || Writes(l, word);
          std::vector<std::string> ops = l.ops;
          bool hit = false;
          for (std::string& op : ops)
            if (op == word) {
              op = rp;
              hit = true;
            }
          if (hit) SetIns(l, l.mn, ops);
        }
        loads[loop.head - 1].push_back(Move(rp, word));
        if (!written) continue;
        if (!loop.exit.empty() && exitLabel.empty()) {
          exitLabel = LabelName(facts.nextLabel++);
          CodeLine label;
          label.kind = Label;
          label.label = exitLabel;
          label.text = exitLabel + ":";
          stores[loop.back].push_back(label);
          for (size_t i = loop.head; i <= loop.back; ++i)
            if (!code[i].gone && code[i].kind == Ins && JumpTarget(code[i]) == loop.exit) {
              std::vector<std::string> ops = code[i].ops;
              ops.back() = exitLabel;
              SetIns(code[i], code[i].mn, ops);
            }
        }
        stores[loop.back].push_back(Move(word, rp));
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
