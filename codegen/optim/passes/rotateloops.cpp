// Loops whose test stands at the head: the jump back at the end of the body
// becomes a copy of the test with the opposite condition, jumping back to
// the start of the body. A pass then costs one jump less, and the test at
// the end sees the registers the body has just set.
#include <map>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

const int kMaxTest = 4;  // instructions of a test worth copying

}  // namespace

bool RotateLoops(Code& code) {
  const LabelMap& at = LabelAt(code);
  std::map<size_t, std::string> newLabels;  // line -> label to put in front of it
  std::map<size_t, std::vector<CodeLine>> inserts;  // line -> the test copied behind it
  bool any = false;
  for (size_t b = 0; b < code.size(); ++b) {
    CodeLine& back = code[b];
    if (back.gone || !IsUncondJump(back) || back.frozen || back.ops.empty()) continue;
    auto head = at.find(back.ops.back().text);
    if (head == at.end() || head->second >= b || !OwnLabel(head->first)) continue;
    // The test: a few plain instructions, then the conditional exit.
    std::vector<size_t> test;
    size_t j = NextReal(code, head->second + 1);
    while (j < b && code[j].kind == Ins && !code[j].frozen && JumpTarget(code[j]).empty() &&
           code[j].mn != "call" && (int)test.size() < kMaxTest && code[j].mn != "ret" && code[j].mn != "reti") {
      test.push_back(j);
      j = NextReal(code, j + 1);
    }
    if (j >= b || test.empty() || !IsCondJump(code[j]) || code[j].mn != "jmp" || code[j].ops.size() != 2 ||
        code[j].frozen)
      continue;
    const std::string exitLabel = code[j].ops[1].text;
    const std::string inv = InverseCondition(code[j].ops[0].text);
    if (inv.empty()) continue;
    // The loop's exit must follow the jump back.
    bool exitFollows = false;
    for (size_t k = b + 1; k < code.size(); ++k) {
      if (code[k].gone || code[k].kind == Note) continue;
      if (code[k].kind != Label) break;
      if (code[k].label == exitLabel) exitFollows = true;
    }
    const size_t body = NextReal(code, j + 1);
    if (!exitFollows || body >= b) continue;
    std::string bodyLabel;
    if (code[body].kind == Label) {
      bodyLabel = code[body].label;
    } else {
      auto n = newLabels.find(body);
      if (n == newLabels.end()) n = newLabels.emplace(body, LabelName(Facts.nextLabel++)).first;
      bodyLabel = n->second;
    }
    // The copy of the test takes the place of the jump back.
    std::vector<CodeLine> copy;
    for (size_t t : test) {
      CodeLine c = code[t];
      c.changed = true;
      c.tail.clear();
      copy.push_back(std::move(c));
    }
    CodeLine jump = code[j];
    SetIns(jump, "jmp", {Operand(inv), Operand(bodyLabel)});
    jump.tail.clear();
    copy.push_back(std::move(jump));
    back.gone = true;
    inserts.emplace(b, std::move(copy));
    any = true;
  }
  // The labels in front of the bodies, the copies behind the jumps back.
  Insert(code, newLabels, inserts);
  return any;
}

}  // namespace RUKG
