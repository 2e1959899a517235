// Conditions computed into a register and tested at once (the code of &
// and OR): a path that sets the register to a constant right before the
// test knows the test's outcome, so its jump goes straight where the test
// would send it.
#include <cctype>
#include <map>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool Constant(const CodeLine& l, int& reg, bool& zero) {
  if (l.kind != Ins || l.gone || l.frozen || l.mn != "mov" || l.ops.size() != 2 || !IsImm(l.ops[1])) return false;
  reg = RegOf(l.ops[0]);
  const std::string& v = l.ops[1].text;
  zero = v == "#0" || v == "#00000h" || v == "#0h";
  return reg >= 0 && (zero || std::isdigit(static_cast<unsigned char>(v[1])) != 0);
}

// A conditional jump on Z alone: does it jump when Z is set by a zero?
bool ZeroJump(const CodeLine& l, bool& onZero) {
  if (!IsCondJump(l) || l.mn != "jmp" || l.ops.size() != 2 || l.frozen) return false;
  const std::string& cc = l.ops[0].text;
  onZero = cc == "EQ" || cc == "Z";
  return onZero || cc == "NE" || cc == "NZ";
}

// The first line at or after i that is no label, note or deleted line.
size_t PastLabels(const Code& code, size_t i) {
  while (i < code.size() && (code[i].gone || code[i].kind == Note || code[i].kind == Label)) ++i;
  return i;
}

}  // namespace

bool KnownTests(Code& code) {
  const LabelMap& at = LabelAt(code);
  std::map<size_t, std::string> newLabels;  // line -> label to put in front of it
  bool any = false;
  size_t prev = code.size();  // the instruction before, with no label between
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& l = code[i];
    if (l.gone || l.kind == Note) continue;
    if (l.kind != Ins) {
      prev = code.size();
      continue;
    }
    const std::string target = JumpTarget(l);
    auto it = at.find(target);
    if (l.mn == "jmp" && !l.frozen && it != at.end()) {
      int reg = -1;
      bool zero = false, onZero = false;
      // This path has just set a register to a constant: the test at the
      // target jumps or falls through as that constant says.
      const size_t c = PastLabels(code, it->second);
      if (IsUncondJump(l) && prev < code.size() && Constant(code[prev], reg, zero) && c < code.size() &&
          ZeroJump(code[c], onZero) && !code[c].ops.empty()) {
        const std::string& testTarget = code[c].ops.back().text;
        if (zero == onZero && at.count(testTarget)) {
          l.ops.back() = Operand(testTarget);
          l.changed = any = true;
        } else if (zero != onZero) {
          size_t after = NextReal(code, c + 1);
          if (after < code.size() && code[after].kind == Label) {
            l.ops.back() = Operand(code[after].label);
          } else if (after < code.size() && !code[after].frozen) {
            auto n = newLabels.find(after);
            if (n == newLabels.end()) n = newLabels.emplace(after, LabelName(Facts.nextLabel++)).first;
            l.ops.back() = Operand(n->second);
          } else {
            prev = i;
            continue;
          }
          l.changed = any = true;
        }
      } else if (c < code.size() && Constant(code[c], reg, zero)) {
        // The target sets the register to a constant and tests it: when the
        // test jumps and the target of the test reads neither the register
        // nor the flags, go there at once.
        const size_t t = PastLabels(code, c + 1);
        auto tt = t < code.size() && ZeroJump(code[t], onZero) ? at.find(code[t].ops.back().text) : at.end();
        if (tt != at.end() && zero == onZero && RegDead(code, tt->second, reg) &&
            FlagsDead(code, tt->second, false)) {
          l.ops.back() = Operand(tt->first);
          l.changed = any = true;
        }
      }
    }
    prev = i;
  }
  std::map<size_t, std::vector<CodeLine>> none;
  Insert(code, newLabels, none);
  return any;
}

}  // namespace RUKG
