// The jump pass: jumps to the next line, jumps to jumps, a conditional jump
// over a jump, code no path reaches, labels no jump names.
#include <cctype>
#include <map>

#include "codegen/optim/lines.h"

namespace RUKG {

bool Jumps(Code& code) {
  bool any = false;
  const LabelMap& at = LabelAt(code);
  std::map<std::string, int> uses;
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone) continue;
    // Any mention counts as a use, also in VERBATIM lines.
    if (l.kind == Fixed || l.kind == Ins) {
      std::string t = l.text;
      if (l.changed) {
        t.clear();
        for (const Operand& op : l.ops) t += op.text + " ";
      }
      for (size_t p = t.find('L'); p != std::string::npos; p = t.find('L', p + 1)) {
        size_t e = p + 1;
        while (e < t.size() && t[e] >= '0' && t[e] <= '9') ++e;
        if (e - p >= 6 && (p == 0 || !std::isalnum(static_cast<unsigned char>(t[p - 1])))) ++uses[t.substr(p, e - p)];
      }
    }
  }
  // The first instruction at or after label L's line.
  auto landing = [&](const std::string& L) -> size_t {
    auto it = at.find(L);
    if (it == at.end()) return code.size();
    size_t j = it->second;
    while (j < code.size() && (code[j].gone || code[j].kind == Note || code[j].kind == Label)) ++j;
    return j;
  };
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& l = code[i];
    if (l.gone || l.kind != Ins || l.frozen) continue;
    std::string target = JumpTarget(l);
    if (target.empty()) continue;
    // A jump to a jump goes to its target.
    for (int hops = 0; hops < 8; ++hops) {
      size_t j = landing(target);
      if (j >= code.size() || j == i || !IsUncondJump(code[j]) || code[j].frozen) break;
      const std::string next = code[j].ops.back().text;
      if (next == target || at.find(next) == at.end()) break;
      --uses[target];
      ++uses[next];
      target = next;
      l.ops.back() = Operand(target);
      l.changed = true;
      any = true;
    }
    // A jump to a label among the lines right after it.
    if (LabelFollows(code, i, target)) {
      l.gone = true;
      --uses[target];
      any = true;
      continue;
    }
    // jmp cc, L1 / jmp L2 / L1: becomes jmp not-cc, L2.
    if (IsCondJump(l) && l.mn == "jmp" && l.ops.size() == 2) {
      size_t j = NextReal(code, i + 1);
      if (j < code.size() && IsUncondJump(code[j]) && !code[j].frozen) {
        size_t k = NextReal(code, j + 1);
        const std::string inv = InverseCondition(l.ops[0].text);
        if (k < code.size() && code[k].kind == Label && code[k].label == target && !inv.empty()) {
          --uses[target];
          l.ops = {Operand(inv), code[j].ops.back()};
          l.changed = true;
          code[j].gone = true;
          any = true;
        }
      }
    }
  }
  // Code after an unconditional jump or a return, up to the next label, is
  // reached by no path.
  for (size_t i = 0; i < code.size(); ++i) {
    const CodeLine& l = code[i];
    if (l.gone || l.kind != Ins || l.frozen) continue;
    if (!IsUncondJump(l) && l.mn != "ret" && l.mn != "reti") continue;
    for (size_t j = i + 1; j < code.size(); ++j) {
      if (code[j].gone || code[j].kind == Note) continue;
      if (code[j].kind == Label || code[j].kind == Fixed || code[j].frozen) break;
      const std::string t = JumpTarget(code[j]);
      if (!t.empty()) --uses[t];
      code[j].gone = true;
      any = true;
    }
  }
  for (CodeLine& l : code) {
    if (l.gone || l.kind != Label || !OwnLabel(l.label) || uses[l.label] > 0) continue;
    l.gone = true;
    LabelsMoved();
    any = true;
  }
  return any;
}

}  // namespace RUKG
