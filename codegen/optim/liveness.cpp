// Analyses: is a register's value or are the flags after a line read
// again, on the next lines or over every path through the jumps.
#include <map>
#include <string>
#include <vector>

#include "codegen/optim/lines.h"

namespace RUKG {

// Between the base load and the add: instructions that read no flag and
// neither read nor write Ra.
bool Between(const CodeLine& l, int ra) {
  if (!Plain(l) || !(l.mn == "mov" || l.mn == "shl" || l.mn == "shr" || l.mn == "add" || l.mn == "sub"))
    return false;
  for (const Operand& op : l.ops)
    if (Mentions(op, ra) || Moves(op))
      return false;
  return true;
}

// How far FlagsDead and RegDead look ahead before they give the careful
// answer (a long stretch of code costs time, and seldom a rewrite).
const int kLookAhead = 48;
// How many lines RegDeadOnPaths follows over all paths.
const size_t kPathSteps = 160;

bool FlagsDead(const Code& code, size_t i, bool all) {
  int n = 0;
  for (size_t j = NextReal(code, i + 1); j < code.size() && ++n <= kLookAhead; j = NextReal(code, j + 1)) {
    const CodeLine& l = code[j];
    if (l.kind == Label) continue;  // the path goes on through it
    if (l.kind != Ins || l.frozen) return false;
    if (SetsAllFlags(l.mn) || SerialCall(l) || l.mn == "ret" || l.mn == "reti") return true;
    if (l.mn == "pop" && l.ops.size() == 1 && l.ops[0] == "PSW") return true;
    // mov writes E, Z and N and leaves C and V.
    if (MovesFlags(l.mn)) {
      if (!all) return true;
      continue;
    }
    // They read no flag (bit instructions may set some: following them on
    // is the careful side).
    if (LooksPastFlags(l.mn)) continue;
    return false;
  }
  return false;
}

namespace {

enum RegUse { RegRead, RegKilled, RegUntouched };

// What line l does with register r; RegRead also for anything this file
// does not know.
RegUse UseOf(const CodeLine& l, int r) {
  if (l.kind != Ins || l.mn == "call") return RegRead;
  // Another register bank: the names no longer mean the same registers.
  for (const Operand& op : l.ops)
    if (op == "CP") return RegRead;
  // A whole-register write whose sources do not read r.
  const bool whole = WritesWholeFirst(l.mn);
  for (size_t k = 0; k < l.ops.size(); ++k)
    if (Mentions(l.ops[k], r) && !(k == 0 && RegOf(l.ops[0]) == r && whole)) return RegRead;
  if (!l.ops.empty() && RegOf(l.ops[0]) == r && whole) return RegKilled;
  if (!RegistersKnown(l.mn)) return RegRead;  // something this file does not know
  return RegUntouched;
}

// The line that ends the next bank an output statement opens at line j
// (add CP, #32): sub CP, #32, with only plain lines and calls of the serial
// routines between. Such a statement reads a variable of this bank as
// memory (mov Rx, CP, then [Rx+#65504 + 2n] reads Rn); 0 when it may read
// register r so, or when anything else stands between.
size_t OutputBankEnd(const Code& code, size_t j, int r) {
  if (code[j].ops[1] != "#32") return 0;
  int cp = -1;  // the register that holds CP, for the next line
  for (size_t k = NextReal(code, j + 1); k < code.size(); k = NextReal(code, k + 1)) {
    const CodeLine& l = code[k];
    if (l.kind != Ins || l.frozen || !JumpTarget(l).empty()) return 0;
    if (l.mn == "call" && !SerialCall(l)) return 0;
    if (l.mn == "sub" && l.ops.size() == 2 && l.ops[0] == "CP") return l.ops[1] == "#32" && cp < 0 ? k : 0;
    if (l.mn == "ret" || l.mn == "reti" || l.mn.rfind("jmp", 0) == 0) return 0;
    if (cp >= 0) {
      // mov Rx, [Rx+#d]: the one read through the address.
      const Operand& a = l.ops.size() == 2 ? l.ops[1] : l.ops[0];
      if (l.mn != "mov" || l.ops.size() != 2 || RegOf(l.ops[0]) != cp || (a.kind != kOpDisp && a.kind != kOpPostInc) ||
          a.reg != cp || (a.kind == kOpDisp && a.value == 65504 + 2 * r))
        return 0;
      cp = -1;
      continue;
    }
    for (size_t n = 0; n < l.ops.size(); ++n) {
      const Operand& op = l.ops[n];
      if (op == "SP" || (op == "CP" && (n != 1 || l.mn != "mov"))) return 0;
      if (op == "CP") cp = RegOf(l.ops[0]);
    }
    if (l.ops.size() == 2 && l.ops[1] == "CP" && cp < 0) return 0;
  }
  return 0;
}

}  // namespace

bool RegDead(const Code& code, size_t i, int r) {
  int n = 0;
  for (size_t j = NextReal(code, i + 1); j < code.size() && ++n <= kLookAhead; j = NextReal(code, j + 1)) {
    const CodeLine& l = code[j];
    if (l.kind == Label) continue;  // the path goes on through it
    if (l.kind != Ins) return false;
    if (l.mn == "ret" || l.mn == "reti") return true;  // the bank is left
    if (!JumpTarget(l).empty()) return false;
    const RegUse u = UseOf(l, r);
    if (u != RegUntouched) return u == RegKilled;
  }
  return false;
}

namespace {

// A walk over every path from a line, each line once; Next hands out the
// lines one by one and follows the jumps itself.
struct PathWalk {
  std::vector<size_t> todo;
  std::vector<size_t> seen;  // few: the walk is short
  size_t steps = 0;
  size_t line = 0;    // the line handed out last
  bool fresh = true;  // the next line starts the next queued path
  bool lost = false;  // off the end, too far, or a jump to an unknown place
};

enum Step { StepLine, StepEnd, StepLost };

// The next line to look at, from j on: labels are passed, jumps queue their
// target (an unconditional one ends the path); StepEnd: the path is done.
Step Advance(const Code& code, const std::map<std::string, size_t>& at, PathWalk& w, size_t& j) {
  for (;; ++j) {
    j = NextReal(code, j);
    if (j >= code.size()) return Facts.endLoop ? StepEnd : StepLost;  // the endless loop reads nothing
    if (++w.steps > kPathSteps) return StepLost;
    bool again = false;
    for (size_t s : w.seen) again = again || s == j;
    if (again) return StepEnd;
    w.seen.push_back(j);
    const CodeLine& l = code[j];
    if (l.kind == Label) continue;
    if (l.kind != Ins) return StepLost;
    if (l.mn == "ret" || l.mn == "reti") return StepEnd;  // the bank is left
    const std::string target = JumpTarget(l);
    if (target.empty()) return StepLine;
    auto t = at.find(target);
    if (t == at.end()) return StepLost;
    w.todo.push_back(t->second);
    if (IsUncondJump(l)) return StepEnd;
    return StepLine;  // the line itself may read the flags
  }
}

// Hands out the lines of every path from the start (w.todo) one by one, a
// jump's target as well as the next line; false when all paths are done,
// or when one went astray (w.lost).
bool NextLine(const Code& code, const std::map<std::string, size_t>& at, PathWalk& w, size_t& j) {
  for (;;) {
    if (w.fresh) {
      if (w.todo.empty()) return false;
      w.line = w.todo.back();
      w.todo.pop_back();
      w.fresh = false;
    } else {
      ++w.line;
    }
    const Step s = Advance(code, at, w, w.line);
    if (s == StepLost) {
      w.lost = true;
      return false;
    }
    if (s == StepEnd) {
      w.fresh = true;
      continue;
    }
    j = w.line;
    return true;
  }
}

// The path of the line handed out last ends there.
void EndPath(PathWalk& w) { w.fresh = true; }

// A conditional jump that reads the zero flag alone.
bool ZeroTest(const CodeLine& l) {
  return l.mn == "jmp" && l.ops.size() == 2 && In(l.ops[0].text, {"EQ", "NE", "Z", "NZ", "cc_EQ", "cc_NE", "cc_Z", "cc_NZ"});
}

}  // namespace

bool RegDeadOnPaths(const Code& code, size_t i, int r, const std::map<std::string, size_t>& at) {
  PathWalk w;
  w.todo.push_back(i + 1);
  size_t j = 0;
  while (NextLine(code, at, w, j)) {
    const CodeLine& l = code[j];
    if (!JumpTarget(l).empty()) {
      if (Mentions(l.ops[0], r)) return false;  // jb Rn.k reads Rn
      continue;
    }
    if (l.ops.size() == 2 && l.ops[0] == "CP" && l.ops[1] == "#32") {
      // An output statement in the next bank leaves this bank's registers
      // alone: go on behind it. Leaving this bank ends the path: no code
      // reads a bank it has left.
      const size_t back = l.mn == "add" ? OutputBankEnd(code, j, r) : 0;
      if (l.mn == "sub") EndPath(w);
      else if (back == 0) return false;
      else w.line = back;
      continue;
    }
    const RegUse u = SerialCall(l) ? (r == 1 ? RegRead : RegUntouched) : UseOf(l, r);
    if (u == RegRead) return false;
    if (u == RegKilled) EndPath(w);
  }
  return !w.lost;
}

namespace {

// Does a path from line i read a flag before all are written anew? zero:
// jumps on the zero flag alone do not count; movEnds: a move (it writes E,
// Z and N) ends the path.
bool FlagsReadOnPaths(const Code& code, size_t i, const std::map<std::string, size_t>& at, bool zero,
                      bool movEnds) {
  PathWalk w;
  w.todo.push_back(i + 1);
  size_t j = 0;
  while (NextLine(code, at, w, j)) {
    const CodeLine& l = code[j];
    if (l.frozen) return true;
    const bool move = MovesFlags(l.mn);
    if (SetsAllFlags(l.mn) || SerialCall(l) || (l.mn == "pop" && l.ops.size() == 1 && l.ops[0] == "PSW") ||
        (move && movEnds)) {
      EndPath(w);
      continue;
    }
    if (move || l.mn == "jb" || l.mn == "jnb" || IsUncondJump(l) || (zero && ZeroTest(l))) continue;
    if (!LooksPastFlags(l.mn)) return true;
  }
  return w.lost;
}

}  // namespace

bool FlagsZeroOnly(const Code& code, size_t i, const std::map<std::string, size_t>& at) {
  return !FlagsReadOnPaths(code, i, at, true, false);
}

bool FlagsUnread(const Code& code, size_t i, const std::map<std::string, size_t>& at) {
  return !FlagsReadOnPaths(code, i, at, false, true);
}

bool AllFlagsUnread(const Code& code, size_t i, const std::map<std::string, size_t>& at) {
  return !FlagsReadOnPaths(code, i, at, false, false);
}

}  // namespace RUKG
