// What an instruction's operands are: registers, immediates, addresses,
// frame slots, jump targets and condition codes.
#include <cctype>
#include <cstdlib>
#include <map>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool Alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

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

std::string InverseCondition(const std::string& cc) {
  static const std::map<std::string, std::string> inv = {
      {"EQ", "NE"}, {"NE", "EQ"}, {"Z", "NZ"}, {"NZ", "Z"}, {"ULT", "UGE"}, {"UGE", "ULT"},
      {"UGT", "ULE"}, {"ULE", "UGT"}, {"C", "NC"}, {"NC", "C"}, {"SLT", "SGE"}, {"SGE", "SLT"},
      {"SGT", "SLE"}, {"SLE", "SGT"}, {"V", "NV"}, {"NV", "V"}, {"N", "NN"}, {"NN", "N"}};
  auto it = inv.find(cc);
  return it == inv.end() ? "" : it->second;
}

}  // namespace RUKG
