// What each register holds, followed along straight-line code: a load of a
// value a register already holds goes, a load of a word another register
// holds becomes a register move, a store of the value the word already
// holds goes. Registers known to be copies of each other are followed too:
// a read of one becomes a read of the highest-numbered of them (a loop's own
// register, where a copy exists only to be compared or indexed), so that the
// copies die. Labels, calls, bank switches, page overrides and anything
// unknown end the knowledge.
#include <algorithm>
#include <array>
#include <map>
#include <vector>
#include <cctype>
#include <cstdlib>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

struct Known {
  std::array<std::string, 16> holds;  // "" unknown, "#n" a constant, else a memory word
  std::array<int, 16> same;           // registers with one number hold one value; -1 alone
  bool top = true;                    // no path seen yet
};

void Forget(Known& k) {
  k.holds.fill("");
  k.same.fill(-1);
  k.top = false;
}

// Register r gets a new value: it and every word addressed through it are unknown.
void Written(Known& k, int r) {
  for (int n = 0; n < 16; ++n)
    if (n == r || (!k.holds[n].empty() && Mentions(k.holds[n], r))) k.holds[n].clear();
  k.same[r] = -1;
}

// mov Rd, Rs: Rd holds what Rs holds.
void Copied(Known& k, int rd, int rs) {
  if (k.same[rs] < 0) {
    int fresh = 0;
    while (std::find(k.same.begin(), k.same.end(), fresh) != k.same.end()) ++fresh;
    k.same[rs] = fresh;
  }
  k.same[rd] = k.same[rs];
}

// The register a read of r can name instead: the highest-numbered one
// known to hold the same value (r itself when none).
int Partner(const Known& k, int r) {
  int best = r;
  if (k.same[r] >= 0)
    for (int n = r + 1; n < 16; ++n)
      if (k.same[n] == k.same[r]) best = n;
  return best;
}

// Reads of registers that hold a copy become reads of the partner, in the
// forms every register can take: a move's source or pointer, a compare's
// register, the second register of arithmetic.
bool ReadPartners(CodeLine& l, const Known& k) {
  std::vector<std::string> ops = l.ops;
  auto swap = [&](std::string& op) {
    const int r = RegOf(op);
    if (r >= 0 && Partner(k, r) != r) op = "R" + std::to_string(Partner(k, r));
  };
  auto swapBase = [&](std::string& op) {
    if (!IsIndirect(op)) return;
    const size_t end = op.find_first_of("+]");
    std::string base = op.substr(1, end - 1);
    swap(base);
    op = "[" + base + op.substr(end);
  };
  if (ops.size() != 2) return false;
  const int rd = RegOf(ops[0]);
  if (l.mn == "mov" || l.mn == "movb" || l.mn == "movbz" || l.mn == "movbs") {
    if (IsIndirect(ops[0]) && (RegOf(ops[1]) >= 0 || ops[1].rfind("RL", 0) == 0 || ops[1].rfind("RH", 0) == 0)) {
      swapBase(ops[0]);
      if (l.mn == "mov") swap(ops[1]);
    } else if (rd >= 0 || ops[0].rfind("RL", 0) == 0 || ops[0].rfind("RH", 0) == 0) {
      swapBase(ops[1]);
      if (l.mn == "mov" && rd >= 0) swap(ops[1]);
    } else if (l.mn == "mov" && IsAbsolute(ops[0])) {
      swap(ops[1]);  // a store of the register into a variable
    }
  } else if (l.mn == "cmp") {
    if (rd >= 0) swap(ops[0]);
    swap(ops[1]);
  } else if (rd >= 0 && (l.mn == "add" || l.mn == "sub" || l.mn == "and" || l.mn == "or" || l.mn == "xor" ||
                         l.mn == "addc" || l.mn == "subc")) {
    swap(ops[1]);
  }
  if (ops == l.ops) return false;
  SetIns(l, l.mn, ops);
  return true;
}

bool IsMemory(const std::string& s) { return !s.empty() && s[0] != '#'; }

// The base register and displacement of an indirect operand.
int Base(const std::string& op) { return RegOf(op.substr(1, op.find_first_of("+]") - 1)); }
long Disp(const std::string& op) {
  size_t p = op.find("+#");
  return p == std::string::npos ? 0 : std::strtol(op.c_str() + p + 2, nullptr, 10);
}

long Address(const std::string& op) { return std::strtol(op.c_str(), nullptr, 16); }

// The word op is written: what may be that word is unknown. frame: R0 is
// the frame pointer, so that [R0+#d] is no module variable.
void Stored(Known& k, const std::string& op, bool frame) {
  for (auto& h : k.holds) {
    if (!IsMemory(h)) continue;
    if (IsAbsolute(op)) {
      // A module variable; the frame (R0) lies elsewhere.
      const bool pointer = IsIndirect(h) && (Base(h) != 0 || !frame);
      if ((IsAbsolute(h) && std::labs(Address(h) - Address(op)) < 2) || pointer) h.clear();
    } else if (IsIndirect(op) && IsIndirect(h) && Base(h) == Base(op) && h != op &&
               h.find('h') == std::string::npos && op.find('h') == std::string::npos) {
      // The same base register, another word.
      if (Disp(h) - Disp(op) >= 2 || Disp(op) - Disp(h) >= 2) continue;
      h.clear();
    } else {
      h.clear();
    }
  }
}

// A word the tracker may take a register to hold.
bool Trackable(const std::string& op, bool frame) {
  if (frame && IsIndirect(op) && Base(op) == 0) return true;  // a frame slot
  return !Facts.asyncMemory && (IsAbsolute(op) || IsIndirect(op));
}

bool Has(const std::string& mn, std::initializer_list<const char*> set) {
  for (const char* s : set)
    if (mn == s) return true;
  return false;
}

// Knowledge after an instruction this pass does not rewrite.
void Effect(Known& k, const CodeLine& l, bool frame) {
  const std::string& mn = l.mn;
  if (LeavesOperands(mn)) return;
  if (Has(mn, {"ret", "reti"})) return;
  const std::string dst = l.ops.empty() ? "" : l.ops[0];
  if (dst == "CP" || dst == "SP" || dst.rfind("DPP", 0) == 0) {
    Forget(k);
    return;
  }
  if (WritesFirst(mn)) {
    for (const std::string& op : l.ops)
      if (op.find("+]") != std::string::npos || op.find("[-") != std::string::npos) {
        Forget(k);  // a pointer moved by the access itself
        return;
      }
    for (int r = 0; r < 16; ++r)
      if (!dst.empty() && dst[0] != '[' && Mentions(dst, r)) Written(k, r);
    if (!dst.empty() && (dst[0] == '[' || IsAbsolute(dst))) Stored(k, dst, frame);
    return;
  }
  if (Has(mn, {"bset", "bclr"})) {
    for (int r = 0; r < 16; ++r)
      if (Mentions(dst, r)) Written(k, r);
    if (!dst.empty() && std::isdigit(static_cast<unsigned char>(dst[0]))) Forget(k);
    return;
  }
  Forget(k);  // call, idle, page overrides, anything else
}

// op Rd, x / mov P, Rd where P holds what Rd holds: the operation on P, the
// register the reads of the copies go to, and Rd its copy (which may then
// die): op P, x / mov Rd, P. The same values and flags.
bool OnPartner(Code& code, size_t i, const Known& k) {
  CodeLine& l = code[i];
  if (!In(l.mn, {"add", "sub", "and", "or", "xor", "shl", "shr"}) || l.ops.size() != 2) return false;
  const int rd = RegOf(l.ops[0]);
  const size_t j = NextReal(code, i + 1);
  if (rd < 0 || j >= code.size() || l.ops[1].find("+]") != std::string::npos ||
      l.ops[1].find("[-") != std::string::npos)
    return false;
  CodeLine& m = code[j];
  if (m.kind != Ins || m.frozen || m.mn != "mov" || m.ops.size() != 2 || RegOf(m.ops[1]) != rd) return false;
  const int p = RegOf(m.ops[0]);
  if (p < 0 || p == rd || Partner(k, rd) != p) return false;
  SetIns(l, l.mn, {m.ops[0], l.ops[1]});
  SetIns(m, "mov", {"R" + std::to_string(rd), m.ops[0]});
  return true;
}

// One line's effect on k; with `rewrite`, the line is also simplified
// where k shows that a register or a word holds its value already.
bool Step(Code& code, size_t i, Known& k, bool rewrite, bool frame) {
  CodeLine& l = code[i];
  if (l.mn == "mov" && l.ops.size() == 2) {
    const std::string d = l.ops[0];
    const std::string s = l.ops[1];
    const int rd = RegOf(d), rs = RegOf(s);
    if (rd >= 0 && (IsImm(s) || Trackable(s, frame))) {
      if (rewrite && k.holds[rd] == s && FlagsDead(code, i, false)) {
        l.gone = true;  // the register holds it already
        return true;
      }
      // Another register with the value: a register move (shorter than a
      // word operand, and no memory access).
      int other = -1;
      for (int r = 0; r < 16; ++r)
        if (r != rd && k.holds[r] == s) other = r;
      bool changed = false;
      if (rewrite && other >= 0) {
        SetIns(l, "mov", {d, "R" + std::to_string(other)});
        changed = true;
      }
      Written(k, rd);
      if (!Mentions(s, rd)) k.holds[rd] = s;
      return changed;
    }
    if (rd >= 0 && rs >= 0) {
      if (rewrite && rd == rs && FlagsDead(code, i, false)) {
        l.gone = true;
        return true;
      }
      std::string h = k.holds[rs];
      Written(k, rd);
      if (!Mentions(h, rd)) k.holds[rd] = h;
      if (rd != rs) Copied(k, rd, rs);
      return false;
    }
    if (rs >= 0 && Trackable(d, frame)) {
      if (rewrite && k.holds[rs] == d && FlagsDead(code, i, false)) {
        l.gone = true;  // the word holds this value already
        return true;
      }
      Stored(k, d, frame);
      if (!Mentions(d, rs)) k.holds[rs] = d;
      return false;
    }
  }
  Effect(k, l, frame);
  return false;
}

// What two paths both know; true when `into` changed.
bool Meet(Known& into, const Known& other) {
  if (other.top) return false;
  if (into.top) {
    into = other;
    return true;
  }
  bool changed = false;
  for (int r = 0; r < 16; ++r)
    if (!into.holds[r].empty() && into.holds[r] != other.holds[r]) {
      into.holds[r].clear();
      changed = true;
    }
  // Two registers stay copies where they are copies on both paths; a class
  // is numbered by its lowest register, a register alone has -1, so that
  // the same classes always come out the same.
  std::array<int, 16> same;
  same.fill(-1);
  for (int r = 0; r < 16; ++r)
    for (int n = 0; n < 16 && into.same[r] >= 0 && other.same[r] >= 0; ++n)
      if (n != r && into.same[n] == into.same[r] && other.same[n] == other.same[r]) {
        same[r] = std::min(n, r);
        break;
      }
  if (same != into.same) {
    into.same = same;
    changed = true;
  }
  return changed;
}

// The labels that only jumps of this code reach: the compiler's own ones
// that no other line names. The others (procedures, vectors, labels VERBATIM
// code may name) are entered with nothing known.
std::map<std::string, bool> Closed(const Code& code) {
  std::map<std::string, bool> closed;
  for (const CodeLine& l : code)
    if (!l.gone && l.kind == Label) closed[l.label] = OwnLabel(l.label);
  for (const CodeLine& l : code) {
    if (l.gone || l.kind == Note || l.kind == Label) continue;
    const std::string target = JumpTarget(l);
    // A changed line is its operands now: its text may name a label it no
    // longer jumps to.
    std::string text = l.changed ? "" : l.text;
    for (const std::string& op : l.ops) text += " " + op;
    for (const std::string& name : Names(text)) {
      auto it = closed.find(name);
      if (it != closed.end() && name != target) it->second = false;
    }
  }
  return closed;
}

// For each line: the number of the closed label it is (a label line) or
// jumps to (a jump), -1 for none, -2 for a label that is not closed.
struct LabelRefs {
  std::vector<int> ref;
  size_t count = 0;
};

LabelRefs Refs(const Code& code) {
  const auto closed = Closed(code);
  std::map<std::string, int> id;
  for (const auto& [name, ok] : closed)
    if (ok) id.emplace(name, static_cast<int>(id.size()));
  LabelRefs r;
  r.ref.assign(code.size(), -1);
  r.count = id.size();
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone) continue;
    const std::string name = l.kind == Label ? l.label : JumpTarget(l);
    if (name.empty()) continue;
    auto it = id.find(name);
    r.ref[i] = it != id.end() ? it->second : l.kind == Label ? -2 : -1;
  }
  return r;
}

// One walk over the code: entry holds what is known at each label (met
// with every jump's state on the way); grew: some entry changed.
bool Walk(Code& code, std::vector<Known>& entry, const LabelRefs& refs, const std::vector<bool>& frame,
          bool rewrite, bool copies, bool& grew) {
  bool any = false;
  grew = false;
  Known k;
  Forget(k);
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    const int ref = refs.ref[i];
    if (l.kind == Label) {
      if (ref < 0) {
        Forget(k);
        continue;
      }
      grew = Meet(entry[ref], k) || grew;
      k = entry[ref];
      continue;
    }
    if (l.kind != Ins || l.frozen) {
      Forget(k);
      continue;
    }
    if (k.top) continue;  // no path reaches it
    if (!JumpTarget(l).empty()) {
      if (ref >= 0) grew = Meet(entry[ref], k) || grew;
      if (IsUncondJump(l)) k.top = true;
      continue;
    }
    if (l.mn == "ret" || l.mn == "reti") {
      k.top = true;
      continue;
    }
    if (rewrite && copies) any = OnPartner(code, i, k) || ReadPartners(l, k) || any;
    any = Step(code, i, k, rewrite, frame[i]) || any;
  }
  return any;
}

// For each line: is R0 the frame pointer there? Not in an interrupt
// procedure, whose body is a register bank of its own (from its label, the
// add CP after it, to its reti), where R0 is a register like the others.
std::vector<bool> FramePointer(const Code& code) {
  std::vector<bool> frame(code.size(), true);
  bool own = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if (l.kind == Label && !OwnLabel(l.label) && OwnBankFirst(code, i, code.size())) own = true;
    frame[i] = !own;
    if (l.kind == Ins && l.mn == "reti") own = false;
  }
  return frame;
}

}  // namespace

bool Track(Code& code, bool copies) {
  const LabelRefs refs = Refs(code);
  const std::vector<bool> frame = FramePointer(code);
  std::vector<Known> entry(refs.count);  // top: no path seen yet
  bool grew = true;
  for (int pass = 0; pass < 20 && grew; ++pass) Walk(code, entry, refs, frame, false, copies, grew);
  if (grew) return false;  // no fixed point in time: nothing is rewritten
  return Walk(code, entry, refs, frame, true, copies, grew);
}

}  // namespace RUKG
