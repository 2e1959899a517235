// What each register holds, followed along straight-line code: a load of a
// value a register already holds goes, a load of a word another register
// holds becomes a register move, a store of the value the word already
// holds goes. A constant stored into a word stays known in its register,
// with the word beside it: x := 1; y := 1 loads the 1 once and stores it
// twice, and a later load of either word is the register. Registers known to be copies of each other are followed too:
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
  std::array<Operand, 16> holds;  // empty: unknown; an immediate: a constant; else a memory word
  // Beside a constant in holds: a word known to hold that value too (the
  // constant was stored there), so that neither the constant nor the word
  // need be loaded again.
  std::array<Operand, 16> also;
  std::array<int, 16> same;           // registers with one number hold one value; -1 alone
  bool top = true;                    // no path seen yet
};

void Forget(Known& k) {
  k.holds.fill(Operand());
  k.also.fill(Operand());
  k.same.fill(-1);
  k.top = false;
}

// Register r gets a new value: it and every word addressed through it are unknown.
void Written(Known& k, int r) {
  for (int n = 0; n < 16; ++n) {
    if (n == r || (!k.holds[n].text.empty() && Mentions(k.holds[n], r))) k.holds[n] = Operand();
    if (n == r || k.holds[n].text.empty() || (!k.also[n].text.empty() && Mentions(k.also[n], r)))
      k.also[n] = Operand();
  }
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
  std::vector<Operand> ops = l.ops;
  auto swap = [&](Operand& op) {
    const int r = RegOf(op);
    if (r >= 0 && Partner(k, r) != r) op = RegOp(Partner(k, r));
  };
  auto swapBase = [&](Operand& op) {
    if (IsIndirect(op) && Partner(k, op.reg) != op.reg) op = WithRegister(op, Partner(k, op.reg));
  };
  if (ops.size() != 2) return false;
  const int rd = RegOf(ops[0]);
  if (l.mn == "mov" || l.mn == "movb" || l.mn == "movbz" || l.mn == "movbs") {
    if (IsIndirect(ops[0]) && (RegOf(ops[1]) >= 0 || ops[1].kind == kOpByteReg)) {
      swapBase(ops[0]);
      if (l.mn == "mov") swap(ops[1]);
    } else if (rd >= 0 || ops[0].kind == kOpByteReg) {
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

bool IsMemory(const Operand& s) { return !s.text.empty() && s.kind != kOpImm; }

// The displacement of an indirect operand.
long Disp(const Operand& op) { return op.kind == kOpDisp ? op.value : 0; }

// A displacement written in hexadecimal (an address).
bool HexDisp(const Operand& op) { return op.text.find('h') != std::string::npos; }

// May a write of the word op change the word h? frame: R0 is the frame
// pointer, so that [R0+#d] is no module variable.
bool Hits(const Operand& h, const Operand& op, bool frame) {
  if (!IsMemory(h)) return false;
  if (IsAbsolute(op)) {
    // A module variable; the frame (R0) lies elsewhere.
    const bool pointer = IsIndirect(h) && (h.reg != 0 || !frame);
    return (IsAbsolute(h) && std::labs(h.value - op.value) < 2) || pointer;
  }
  if (IsIndirect(op) && IsIndirect(h) && h.reg == op.reg && h != op && !HexDisp(h) && !HexDisp(op))
    return Disp(h) - Disp(op) < 2 && Disp(op) - Disp(h) < 2;  // the same base register, another word
  return true;
}

// The word op is written: what may be that word is unknown.
void Stored(Known& k, const Operand& op, bool frame) {
  for (int r = 0; r < 16; ++r) {
    if (Hits(k.holds[r], op, frame)) k.holds[r] = Operand();
    if (Hits(k.also[r], op, frame)) k.also[r] = Operand();
  }
}

// A word the tracker may take a register to hold.
bool Trackable(const Operand& op, bool frame) {
  if (frame && IsIndirect(op) && op.reg == 0) return true;  // a frame slot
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
  const Operand dst = l.ops.empty() ? Operand() : l.ops[0];
  if (dst == "CP" || dst == "SP" || dst.text.rfind("DPP", 0) == 0) {
    Forget(k);
    return;
  }
  if (WritesFirst(mn)) {
    for (const Operand& op : l.ops)
      if (Moves(op)) {
        Forget(k);  // a pointer moved by the access itself
        return;
      }
    for (int r = 0; r < 16; ++r)
      if (!IsPointer(dst) && Mentions(dst, r)) Written(k, r);
    if (IsPointer(dst) || IsAbsolute(dst)) Stored(k, dst, frame);
    return;
  }
  if (Has(mn, {"bset", "bclr"})) {
    for (int r = 0; r < 16; ++r)
      if (Mentions(dst, r)) Written(k, r);
    if (!dst.text.empty() && std::isdigit(static_cast<unsigned char>(dst.text[0]))) Forget(k);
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
  if (rd < 0 || j >= code.size() || Moves(l.ops[1]))
    return false;
  CodeLine& m = code[j];
  if (m.kind != Ins || m.frozen || m.mn != "mov" || m.ops.size() != 2 || RegOf(m.ops[1]) != rd) return false;
  const int p = RegOf(m.ops[0]);
  if (p < 0 || p == rd || Partner(k, rd) != p) return false;
  SetIns(l, l.mn, {m.ops[0], l.ops[1]});
  SetIns(m, "mov", {RegOp(rd), m.ops[0]});
  return true;
}

// One line's effect on k; with `rewrite`, the line is also simplified
// where k shows that a register or a word holds its value already.
bool Step(Code& code, size_t i, Known& k, bool rewrite, bool frame) {
  CodeLine& l = code[i];
  if (l.mn == "mov" && l.ops.size() == 2) {
    const Operand d = l.ops[0];
    const Operand s = l.ops[1];
    const int rd = RegOf(d), rs = RegOf(s);
    if (rd >= 0 && (IsImm(s) || Trackable(s, frame))) {
      if (rewrite && (k.holds[rd] == s || k.also[rd] == s) && FlagsDead(code, i, false)) {
        l.gone = true;  // the register holds it already
        return true;
      }
      // Another register with the value: a register move (shorter than a
      // word operand, and no memory access).
      int other = -1;
      for (int r = 0; r < 16; ++r)
        if (r != rd && (k.holds[r] == s || k.also[r] == s)) other = r;
      bool changed = false;
      if (rewrite && other >= 0) {
        SetIns(l, "mov", {d, RegOp(other)});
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
      Operand h = k.holds[rs];
      Operand w = k.also[rs];
      Written(k, rd);
      if (!Mentions(h, rd)) k.holds[rd] = h;
      if (!Mentions(h, rd) && !Mentions(w, rd)) k.also[rd] = w;
      if (rd != rs) Copied(k, rd, rs);
      return false;
    }
    if (rs >= 0 && Trackable(d, frame)) {
      if (rewrite && (k.holds[rs] == d || k.also[rs] == d) && FlagsDead(code, i, false)) {
        l.gone = true;  // the word holds this value already
        return true;
      }
      Stored(k, d, frame);
      // A constant stays known; the word then holds it too.
      if (Mentions(d, rs)) return false;
      if (IsImm(k.holds[rs])) k.also[rs] = d;
      else k.holds[rs] = d;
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
  for (int r = 0; r < 16; ++r) {
    if (!into.holds[r].text.empty() && into.holds[r] != other.holds[r]) {
      into.holds[r] = Operand();
      changed = true;
    }
    if (!into.also[r].text.empty() && (into.holds[r].text.empty() || into.also[r] != other.also[r])) {
      into.also[r] = Operand();
      changed = true;
    }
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
    for (const Operand& op : l.ops) text += " " + op.text;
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
