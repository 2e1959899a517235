// An instruction's operands as records: the operand syntax read once, when
// an operand is made; the questions the passes ask answered from the fields
// (registers, immediates, addresses, frame slots, jump targets, condition
// codes).
#include <cctype>
#include <cstdlib>
#include <map>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

// An underscore counts as part of a name. The cast is needed because isalnum is undefined for a
// negative char.
bool Alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The operand syntax, read once for each operand (Operand's constructor).

int RegName(std::string_view op) {
  if (op.size() < 2 || op.size() > 3 || op[0] != 'R') return -1;
  int n = 0;
  for (size_t k = 1; k < op.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(op[k]))) return -1;
    n = n * 10 + (op[k] - '0');
  }
  // R0 passes while R05 is refused, so each register has one accepted spelling; R16 fails the
  // range.
  return n <= 15 && !(op.size() == 3 && op[1] == '0') ? n : -1;
}

// R, RL or RH and the number, standing alone, anywhere in the text.
uint16_t NamedRegisters(std::string_view op) {
  uint16_t regs = 0;
  for (size_t p = 0; p < op.size(); ++p) {
    // An R inside a longer word, as in VAR1, names no register. RL3 and RH3 set the same bit as
    // R3: all three give 8.
    if (op[p] != 'R' || (p > 0 && Alnum(op[p - 1]))) continue;
    size_t d = p + 1;
    if (d < op.size() && (op[d] == 'L' || op[d] == 'H')) ++d;
    size_t e = d;
    int n = 0;
    while (e < op.size() && std::isdigit(static_cast<unsigned char>(op[e])) && e - d < 3) n = n * 10 + (op[e++] - '0');
    // At most three digits are read, which keeps n small; a fourth then fails the Alnum test. In
    // R5.3 the dot ends the number and bit 5 is set.
    if (e > d && (e == op.size() || !Alnum(op[e])) && n <= 15) regs = static_cast<uint16_t>(regs | (1u << n));
  }
  return regs;
}

// #n or #0nnnnh from 0 to 0FFFFh.
bool Number(const std::string& imm, long& v) {
  if (imm.size() < 2 || imm[0] != '#') return false;
  char* end = nullptr;
  const bool hex = imm.back() == 'h';
  v = std::strtol(imm.c_str() + 1, &end, hex ? 16 : 10);
  // The digits must run to the end of the text, or to the final h: #32x stops at x and is refused.
  // v is written even on failure.
  return end == imm.c_str() + imm.size() - (hex ? 1 : 0) && v >= 0 && v <= 0xFFFF;
}

// A hexadecimal address such as 0E0C8h.
bool Address(std::string_view op) {
  // The leading digit tells an address from a name that happens to consist of hexadecimal letters.
  if (op.size() < 2 || op.back() != 'h' || !std::isdigit(static_cast<unsigned char>(op[0]))) return false;
  for (size_t k = 0; k + 1 < op.size(); ++k)
    if (!std::isxdigit(static_cast<unsigned char>(op[k]))) return false;
  return true;
}

// [Rn], [Rn+#d], [Rn+], [-Rn]: the kind and the register.
bool ParsePointer(std::string_view op, OpKind& kind, int& reg) {
  if (op.size() < 4 || op[0] != '[' || op.back() != ']') return false;
  if (op[1] == '-') {
    reg = RegName(op.substr(2, op.size() - 3));
    kind = kOpPreDec;
    return reg >= 0;
  }
  const size_t plus = op.find('+');
  // For [R3+#4] plus is 3 and the two characters from 1 on are R3; without a plus the closing
  // bracket ends the name.
  reg = RegName(op.substr(1, (plus == std::string_view::npos ? op.size() - 1 : plus) - 1));
  if (reg < 0) return false;
  if (plus == std::string_view::npos) kind = kOpIndirect;
  else if (plus + 2 == op.size()) kind = kOpPostInc;
  else if (plus + 2 < op.size() && op[plus + 1] == '#') kind = kOpDisp;
  else return false;
  return true;
}

}  // namespace

Operand::Operand(std::string_view t) : text(t) {
  regs = NamedRegisters(t);
  const size_t dot = t.find('.');
  // Each test that fails here leaves reg at -1, so immediates and addresses carry no register.
  if ((reg = RegName(t)) >= 0) {
    kind = kOpReg;
  } else if (t.size() >= 3 && t[0] == 'R' && (t[1] == 'L' || t[1] == 'H') &&
             (reg = RegName("R" + std::string(t.substr(2)))) >= 0) {
    kind = kOpByteReg;
  } else if (!t.empty() && t[0] == '#') {
    kind = kOpImm;
    number = Number(text, value);
  } else if (Address(t)) {
    kind = kOpMem;
    value = std::strtol(text.c_str(), nullptr, 16);
  } else if (ParsePointer(t, kind, reg)) {
    if (kind == kOpDisp) {
      const size_t plus = text.find('+');
      value = std::strtol(text.c_str() + plus + 2, nullptr, 10);
      long d = 0;
      // value was read as decimal, so number holds only for plain decimal text: 10h gives 16 here
      // against 10 there and counts as no known number.
      number = Number("#" + text.substr(plus + 2, text.size() - plus - 3), d) && d == value;
    }
  } else if (dot != std::string_view::npos && dot > 0 && dot + 1 < t.size() &&
             std::isdigit(static_cast<unsigned char>(t[dot + 1]))) {
    kind = kOpBit;
    // PSW.3 is a bit operand as well, with reg -1.
    reg = RegName(t.substr(0, dot));
    value = std::strtol(text.c_str() + dot + 1, nullptr, 10);
  } else {
    // ParsePointer may have set reg before it gave up, as for [R3+4].
    reg = -1;
    kind = kOpName;
  }
}

int RegOf(const Operand& op) { return op.kind == kOpReg ? op.reg : -1; }

// The range test comes before the shift, so the -1 RegOf returns for a non-register simply gives
// false.
bool Mentions(const Operand& op, int r) { return r >= 0 && r <= 15 && (op.regs >> r & 1) != 0; }

bool IsImm(const Operand& op) { return op.kind == kOpImm; }

bool ModuleWord(const Operand& op) { return op.kind == kOpMem && op.value < 0xF600; }

long FrameSlot(const Operand& op) { return op.kind == kOpDisp && op.reg == 0 ? op.value : -1; }

bool ImmNumber(const Operand& imm, long& v) {
  if (imm.kind != kOpImm || imm.text.size() < 2) return false;
  v = imm.value;
  return imm.number;
}

bool IsAbsolute(const Operand& op) { return op.kind == kOpMem; }

bool IsIndirect(const Operand& op) { return op.kind == kOpIndirect || op.kind == kOpDisp; }

// Such an operand changes its register even as a source, so a search for writes must look at every
// operand, as OnlyWriter does.
bool Moves(const Operand& op) { return op.kind == kOpPostInc || op.kind == kOpPreDec; }

bool IsPointer(const Operand& op) { return IsIndirect(op) || Moves(op); }

bool DispNumber(const Operand& op, long& d) {
  if (op.kind != kOpDisp || !op.number) return false;
  d = op.value;
  return true;
}

Operand RegOp(int r) { return Operand("R" + std::to_string(r)); }

Operand BitOp(int r, int bit) { return Operand("R" + std::to_string(r) + "." + std::to_string(bit)); }

// A negative n, or one above 65535, gives an operand whose number flag is false.
Operand ImmOp(long n) { return Operand("#" + std::to_string(n)); }

Operand DispOp(int r, long d) { return Operand("[R" + std::to_string(r) + "+#" + std::to_string(d) + "]"); }

// The forms WithRegister can rewrite; byte, bit and [-Rn] operands are left out.
bool WordRegister(const Operand& op, int r) {
  return op.reg == r && (op.kind == kOpReg || op.kind == kOpIndirect || op.kind == kOpDisp || op.kind == kOpPostInc);
}

Operand WithRegister(const Operand& op, int s) {
  const std::string rs = "R" + std::to_string(s);
  if (op.kind == kOpReg) return Operand(rs);
  // [Rn], [Rn+#d], [Rn+]: the base goes, the rest stays.
  const size_t rest = op.text.find_first_of("+]");
  // With s = 7, [R3+#4] keeps +#4] and becomes [R7+#4]. Call this only for operands WordRegister
  // accepts: [-R3] would lose its minus.
  return Operand("[" + rs + op.text.substr(rest));
}

std::string JumpTarget(const CodeLine& l) {
  if (l.kind != Ins || l.ops.empty()) return "";
  // The target is the last operand in each form: jmp L, jmp EQ, L and jb R1.2, L.
  if (l.mn == "jmp" || l.mn == "jb" || l.mn == "jnb") return l.ops.back().text;
  return "";
}

bool IsUncondJump(const CodeLine& l) {
  return l.kind == Ins && l.mn == "jmp" && (l.ops.size() == 1 || l.ops[0] == "UC" || l.ops[0] == "cc_UC");
}

bool IsCondJump(const CodeLine& l) {
  // This includes jb and jnb, which test a bit; FindLoop therefore asks for jmp separately.
  return l.kind == Ins && !JumpTarget(l).empty() && !IsUncondJump(l);
}

std::string InverseCondition(const std::string& cc) {
  static const std::map<std::string, std::string> inv = {
      {"EQ", "NE"}, {"NE", "EQ"}, {"Z", "NZ"}, {"NZ", "Z"}, {"ULT", "UGE"}, {"UGE", "ULT"},
      {"UGT", "ULE"}, {"ULE", "UGT"}, {"C", "NC"}, {"NC", "C"}, {"SLT", "SGE"}, {"SGE", "SLT"},
      {"SGT", "SLE"}, {"SLE", "SGT"}, {"V", "NV"}, {"NV", "V"}, {"N", "NN"}, {"NN", "N"}};
  auto it = inv.find(cc);
  // An empty result means no inverse is known, which also holds for UC and the cc_ spellings.
  return it == inv.end() ? "" : it->second;
}

}  // namespace RUKG
