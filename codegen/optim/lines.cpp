// Parsing the code into lines, writing it back, and the questions the passes
// ask about an instruction's operands, the flags and the registers.
#include <cctype>
#include <cstdlib>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool Alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

void ParseIns(CodeLine& l) {
  std::string_view rest(l.text);
  rest.remove_prefix(1);
  // The comment: from the first ';' (instruction operands hold none), with
  // the blanks in front of it.
  size_t semi = rest.find(';');
  std::string_view body = rest.substr(0, semi);
  size_t end = body.size();
  while (end > 0 && (body[end - 1] == '\t' || body[end - 1] == ' ')) --end;
  l.tail = std::string(rest.substr(end));
  body = body.substr(0, end);
  size_t tab = body.find('\t');
  l.mn = std::string(body.substr(0, tab));
  if (tab == std::string_view::npos) return;
  std::string_view ops = body.substr(tab + 1);
  while (!ops.empty()) {
    size_t c = ops.find(", ");
    l.ops.emplace_back(ops.substr(0, c));
    if (c == std::string_view::npos) break;
    ops.remove_prefix(c + 2);
  }
}

}  // namespace

Code Parse(std::string_view text) {
  LabelsMoved();
  Code code;
  bool verbatim = false;
  int override = 0;  // instructions still under a page override
  while (!text.empty()) {
    size_t nl = text.find("\r\n");
    std::string_view t = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 2);
    CodeLine l;
    l.text = std::string(t);
    if (verbatim || t == "; verbatim") {
      l.kind = Fixed;
      verbatim = t != "; end_verbatim";
    } else if (t.empty() || t[0] == ';') {
      l.kind = Note;
    } else if (t[0] == '\t') {
      l.kind = Ins;
      ParseIns(l);
      if (override > 0) {
        l.frozen = true;
        --override;
      }
      if (l.mn.rfind("ext", 0) == 0 || l.mn == "atomic") {
        // The count is the last operand: #1 to #4.
        l.frozen = true;
        const std::string& n = l.ops.empty() ? std::string() : l.ops.back();
        override = n.size() == 2 && n[0] == '#' ? n[1] - '0' : 4;
      }
    } else {
      size_t e = 0;
      while (e < t.size() && Alnum(t[e])) ++e;
      if (e > 0 && (e == t.size() || t[e] == ':')) {
        l.kind = Label;
        l.label = std::string(t.substr(0, e));
      } else {
        l.kind = Fixed;
      }
    }
    code.push_back(std::move(l));
  }
  return code;
}

std::string Render(const Code& code) {
  std::string out;
  for (const CodeLine& l : code) {
    if (l.gone) continue;
    if (l.changed) {
      out += '\t';
      out += l.mn;
      for (size_t k = 0; k < l.ops.size(); ++k) {
        out += k == 0 ? "\t" : ", ";
        out += l.ops[k];
      }
      out += l.tail;
    } else {
      out += l.text;
    }
    out += "\r\n";
  }
  return out;
}

void SetIns(CodeLine& l, std::string mn, std::vector<std::string> ops) {
  l.mn = std::move(mn);
  l.ops = std::move(ops);
  l.changed = true;
}

int RegOf(std::string_view op) {
  if (op.size() < 2 || op.size() > 3 || op[0] != 'R') return -1;
  int n = 0;
  for (size_t k = 1; k < op.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(op[k]))) return -1;
    n = n * 10 + (op[k] - '0');
  }
  return n <= 15 && !(op.size() == 3 && op[1] == '0') ? n : -1;
}

bool Mentions(std::string_view op, int r) {
  // R, RL or RH and the number, standing alone.
  for (size_t p = 0; p < op.size(); ++p) {
    if (op[p] != 'R' || (p > 0 && Alnum(op[p - 1]))) continue;
    size_t d = p + 1;
    if (d < op.size() && (op[d] == 'L' || op[d] == 'H')) ++d;
    size_t e = d;
    int n = 0;
    while (e < op.size() && std::isdigit(static_cast<unsigned char>(op[e])) && e - d < 3) n = n * 10 + (op[e++] - '0');
    if (e > d && (e == op.size() || !Alnum(op[e])) && n == r) return true;
  }
  return false;
}

bool IsImm(std::string_view op) { return !op.empty() && op[0] == '#'; }

bool ModuleWord(const std::string& op) {
  return IsAbsolute(op) && std::strtol(op.c_str(), nullptr, 16) < 0xF600;
}

long FrameSlot(const std::string& op) {
  if (op.rfind("[R0+#", 0) != 0 || op.back() != ']' || !IsIndirect(op)) return -1;
  return std::strtol(op.c_str() + 5, nullptr, 10);
}

bool ImmNumber(const std::string& imm, long& v) {
  if (!IsImm(imm) || imm.size() < 2) return false;
  char* end = nullptr;
  const bool hex = imm.back() == 'h';
  v = std::strtol(imm.c_str() + 1, &end, hex ? 16 : 10);
  return end == imm.c_str() + imm.size() - (hex ? 1 : 0) && v >= 0 && v <= 0xFFFF;
}

bool IsAbsolute(std::string_view op) {
  if (op.size() < 2 || op.back() != 'h' || !std::isdigit(static_cast<unsigned char>(op[0]))) return false;
  for (size_t k = 0; k + 1 < op.size(); ++k)
    if (!std::isxdigit(static_cast<unsigned char>(op[k]))) return false;
  return true;
}

bool IsIndirect(std::string_view op) {
  if (op.size() < 4 || op[0] != '[' || op.back() != ']') return false;
  size_t plus = op.find('+');
  std::string_view base = op.substr(1, (plus == std::string_view::npos ? op.size() - 1 : plus) - 1);
  if (RegOf(base) < 0) return false;
  return plus == std::string_view::npos || (plus + 2 < op.size() && op[plus + 1] == '#');
}

std::string JumpTarget(const CodeLine& l) {
  if (l.kind != Ins || l.ops.empty()) return "";
  if (l.mn == "jmp" || l.mn == "jb" || l.mn == "jnb") return l.ops.back();
  return "";
}

bool IsUncondJump(const CodeLine& l) {
  return l.kind == Ins && l.mn == "jmp" && (l.ops.size() == 1 || l.ops[0] == "UC" || l.ops[0] == "cc_UC");
}

bool IsCondJump(const CodeLine& l) {
  return l.kind == Ins && !JumpTarget(l).empty() && !IsUncondJump(l);
}

bool OwnLabel(const std::string& name) {
  if (name.size() < 6 || name[0] != 'L') return false;
  for (size_t k = 1; k < name.size(); ++k)
    if (name[k] < '0' || name[k] > '9') return false;
  return true;
}

std::vector<std::string> Names(std::string_view text) {
  std::vector<std::string> names;
  for (size_t p = 0; p < text.size();) {
    if (!Alnum(text[p])) {
      ++p;
      continue;
    }
    size_t e = p;
    while (e < text.size() && Alnum(text[e])) ++e;
    if (std::isalpha(static_cast<unsigned char>(text[p]))) names.emplace_back(text.substr(p, e - p));
    p = e;
  }
  return names;
}

namespace {

LabelMap labelAt;
bool labelsValid = false;

}  // namespace

const LabelMap& LabelAt(const Code& code) {
  if (!labelsValid) {
    labelAt.clear();
    for (size_t i = 0; i < code.size(); ++i)
      if (!code[i].gone && code[i].kind == Label) labelAt[code[i].label] = i;
    labelsValid = true;
  }
  return labelAt;
}

void LabelsMoved() { labelsValid = false; }

void Insert(Code& code, const std::map<size_t, std::string>& labels,
            std::map<size_t, std::vector<CodeLine>>& after) {
  if (labels.empty() && after.empty()) return;
  LabelsMoved();
  Code out;
  out.reserve(code.size() + labels.size() + 6 * after.size());
  for (size_t i = 0; i < code.size(); ++i) {
    auto n = labels.find(i);
    if (n != labels.end()) {
      CodeLine label;
      label.kind = Label;
      label.label = n->second;
      label.text = n->second + ":";
      out.push_back(std::move(label));
    }
    out.push_back(std::move(code[i]));
    auto c = after.find(i);
    if (c != after.end())
      for (CodeLine& l : c->second) out.push_back(std::move(l));
  }
  code = std::move(out);
}

size_t NextReal(const Code& code, size_t i) {
  while (i < code.size() && (code[i].gone || code[i].kind == Note)) ++i;
  return i;
}

size_t Before(const Code& code, size_t i) {
  while (i-- > 0)
    if (!code[i].gone && code[i].kind != Note) return i;
  return code.size();
}

bool LabelFollows(const Code& code, size_t i, const std::string& target) {
  for (size_t j = NextReal(code, i + 1); j < code.size() && code[j].kind == Label; j = NextReal(code, j + 1))
    if (code[j].label == target) return true;
  return false;
}

bool OwnBankFirst(const Code& code, size_t from, size_t to) {
  size_t i = NextReal(code, from + 1);
  while (i < to && code[i].kind == Label) i = NextReal(code, i + 1);
  return i < to && code[i].kind == Ins && code[i].mn == "add" && code[i].ops.size() == 2 && code[i].ops[0] == "CP";
}

bool In(std::string_view mn, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set)
    if (mn == s) return true;
  return false;
}

bool ByteOp(std::string_view mn) {
  return In(mn, {"movb", "movbz", "movbs", "addb", "subb", "andb", "orb", "xorb", "cmpb", "negb", "cplb",
                 "addcb", "subcb", "shlb", "shrb"});
}

namespace {

// Instructions that write every flag without reading one.
bool SetsAllFlags(std::string_view mn) {
  return In(mn, {"add", "sub", "cmp", "and", "or", "xor", "shl", "shr", "neg", "cpl", "addb",
                 "subb", "cmpb", "andb", "orb", "xorb", "mul", "mulu", "div", "divu"});
}

bool SerialCall(const CodeLine& l) {
  return l.mn == "call" && l.ops.size() == 1 &&
         In(l.ops[0], {"writestr", "writeval", "writehex", "writeln"});
}

}  // namespace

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
    if (In(l.mn, {"mov", "movb", "movbz", "movbs"})) {
      if (!all) return true;
      continue;
    }
    // They read no flag (bit instructions may set some: following them on
    // is the careful side).
    if (In(l.mn, {"push", "nop", "bset", "bclr"})) continue;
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
  for (const std::string& op : l.ops)
    if (op == "CP") return RegRead;
  // A whole-register write whose sources do not read r.
  const bool whole = In(l.mn, {"mov", "movbz", "movbs", "pop"});
  for (size_t k = 0; k < l.ops.size(); ++k)
    if (Mentions(l.ops[k], r) && !(k == 0 && RegOf(l.ops[0]) == r && whole)) return RegRead;
  if (!l.ops.empty() && RegOf(l.ops[0]) == r && whole) return RegKilled;
  if (!SetsAllFlags(l.mn) && !In(l.mn, {"mov", "movb", "movbz", "movbs", "push", "nop", "bset", "bclr"}) &&
      l.mn != "pop")
    return RegRead;  // something this file does not know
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
      const std::string want = "[R" + std::to_string(cp) + "+#" + std::to_string(65504 + 2 * r) + "]";
      if (l.mn != "mov" || l.ops.size() != 2 || RegOf(l.ops[0]) != cp || l.ops[1][0] != '[' ||
          RegOf(l.ops[1].substr(1, l.ops[1].find('+') - 1)) != cp || l.ops[1] == want)
        return 0;
      cp = -1;
      continue;
    }
    for (size_t n = 0; n < l.ops.size(); ++n) {
      const std::string& op = l.ops[n];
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
  return l.mn == "jmp" && l.ops.size() == 2 && In(l.ops[0], {"EQ", "NE", "Z", "NZ", "cc_EQ", "cc_NE", "cc_Z", "cc_NZ"});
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
    const bool move = In(l.mn, {"mov", "movb", "movbz", "movbs"});
    if (SetsAllFlags(l.mn) || SerialCall(l) || (l.mn == "pop" && l.ops.size() == 1 && l.ops[0] == "PSW") ||
        (move && movEnds)) {
      EndPath(w);
      continue;
    }
    if (move || l.mn == "jb" || l.mn == "jnb" || IsUncondJump(l) || (zero && ZeroTest(l))) continue;
    if (!In(l.mn, {"push", "nop", "bset", "bclr"})) return true;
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
