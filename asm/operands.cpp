/*
 * Classifies the text of an operand and fills an Operand with its kind and value, and looks up
 * mnemonics in a fixed table. ParseData, ParseBit and ParseTarget take the same text but read it
 * by different rules, so the caller chooses by what the instruction expects at that place. They
 * share the Symbols passed in and never change it. Its ext and assume state decides how an address
 * is encoded, so it must match the current line before a call. They return false with a message in
 * err; a name without a value yet can instead succeed, with the name left in Operand::symbol.
 */
#include "asm/operands.h"

#include "asm/text.h"
#include "chip/instructions.h"
#include "chip/sfr.h"

namespace c167sim {
namespace {

// Expects upper case. Going by length and first digit, "R7" gives 7, while "R16" and the
// zero-padded "R07" give -1 and are left for the later interpretations of the text.
int GprNumber(const std::string& u) {  // "R0".."R15" -> 0..15, else -1
  if (u.size() < 2 || u.size() > 3 || u[0] != 'R') return -1;
  auto n = ParseNumber(u.substr(1));
  if (!n || *n > 15 || !std::isdigit(static_cast<unsigned char>(u[1]))) return -1;
  if (u.size() == 3 && u[1] == '0') return -1;
  return int(*n);
}

// The low byte has the even number and the high byte the odd one, so RL3 is 6 and RH3 is 7;
// halving either gives the word register 3.
int ByteGprNumber(const std::string& u) {  // "RL0"=0, "RH0"=1, ... "RH7"=15
  if (u.size() != 3 || u[0] != 'R' || (u[1] != 'L' && u[1] != 'H')) return -1;
  if (u[2] < '0' || u[2] > '7') return -1;
  return 2 * (u[2] - '0') + (u[1] == 'H' ? 1 : 0);
}

// Tells a lone name from a longer expression, so that ParseData can report "unknown operand" for
// the former.
bool IsIdent(const std::string& s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  for (char c : s)
    if (!IsIdentChar(c)) return false;
  return true;
}

// A direct address. Sixteen-bit values are data addresses as the CPU sees
// them (a DPP selects the page at run time). A longer address is reached the
// way the assembler encodes it: inside an EXTP sequence by its offset in the
// page, inside EXTS by its low 16 bits, elsewhere through a DPP that "assume"
// says holds its page.
bool DirectAddress(const Symbols& s, int64_t v, Operand& o, std::string& err) {
  // Addresses have 24 bits. Checking this first also keeps negative values out of the shifts and
  // casts below.
  if (v < 0 || v > 0xFFFFFF) {
    err = "address out of range";
    return false;
  }
  o.kind = OpKind::Mem;
  if (v <= 0xFFFF || s.ext.seg) {
    o.addr = uint32_t(v & 0xFFFF);
    return true;
  }
  if (s.ext.page) {
    o.addr = uint32_t(v & 0x3FFF);
    return true;
  }
  // Pages are 16 KB. For 12345h the page is 4 and the offset 2345h; if assume[2] is 4, the operand
  // becomes A345h, with the DPP number in the top two bits. When several DPPs hold the page, the
  // lowest number wins.
  int page = int(v >> 14);
  for (int k = 0; k < 4; ++k)
    if (s.assume[k] == page) {
      o.addr = uint32_t((k << 14) | (v & 0x3FFF));
      return true;
    }
  err = "no DPP is assumed to hold page " + std::to_string(page) + " of this address";
  return false;
}

// A register the chip reaches by a short address: an SFR, or an ESFR inside
// an EXTR sequence. An ESFR elsewhere is an ordinary (long) address.
void Register(const Symbols& s, uint16_t a, Operand& o) {
  // The extended registers lie below FE00h, the ordinary ones from there up. Only the kind differs
  // between the two outcomes; the address is stored in full either way.
  bool esfr = a < 0xFE00;
  o.kind = esfr && !s.ext.reg ? OpKind::Mem : OpKind::Sfr;
  o.addr = a;
}

// The range test must come first, because a negative value cast to unsigned would reach ShortReg
// as a large address. The EXTR state is passed on, so the same number can have a short form on one
// line and none on another.
bool HasShortAddress(const Symbols& s, int64_t v) {
  return v >= 0 && v <= 0xFFFF && isa::ShortReg(uint32_t(v), s.ext.reg) >= 0;
}

// An expression that must have a value now (bit numbers, counts): a name
// not defined is an error here.
bool Constant(const Symbols& s, const std::string& text, int64_t& v, std::string& err) {
  ExprValue x;
  if (!Eval(text, Env(s), x, err)) return false;
  // Eval can succeed with a name still missing, so its result alone does not prove that the value
  // is final.
  if (!x.missing.empty()) {
    err = "undefined symbol " + x.missing;
    return false;
  }
  v = x.value;
  return true;
}

// Both callers have checked the opening and closing bracket, so the text has at least two
// characters and the substr cannot underflow.
bool ParseIndirect(const Symbols& s, const std::string& text, Operand& o, std::string& err) {
  std::string in = Trim(text.substr(1, text.size() - 2));
  std::string u = Upper(in);
  // Set in advance so that each plain "return false" below carries a message; it is cleared on
  // success.
  err = "bad indirect operand " + text;
  if (u.empty()) return false;
  // A leading minus and a trailing plus are tested before the search for a sign inside, which
  // would otherwise take [-R1] and [R1+] for displacements.
  if (u[0] == '-') {
    o.kind = OpKind::IndPreDec;
    o.reg = GprNumber(Trim(u.substr(1)));
  } else if (u.back() == '+') {
    o.kind = OpKind::IndPostInc;
    o.reg = GprNumber(Trim(u.substr(0, u.size() - 1)));
  } else if (size_t p = u.find_first_of("+-"); p != std::string::npos) {
    // The displacement is cut from the text in its original case, at a position found in the
    // upper-case copy, so Upper must keep the length.
    std::string d = Trim(in.substr(p + 1));
    if (d.empty() || d[0] != '#') return false;
    ExprValue x;
    if (!Eval(d.substr(1), Env(s), x, err)) return false;
    // Restores the message, since Eval was given the same err.
    err = "bad indirect operand " + text;
    if (x.value < -32768 || x.value > 65535) return false;
    o.kind = OpKind::IndDisp;
    o.reg = GprNumber(Trim(u.substr(0, p)));
    // The sign before the # is applied after the range check: [R5-#4] gives -4.
    o.value = int32_t(u[p] == '-' ? -x.value : x.value);
    o.symbol = x.missing;
    // [Rw+#0] is [Rw]: the short form. A displacement not known yet keeps
    // the long form, so that the size does not change between passes.
    if (o.value == 0 && x.missing.empty() && !x.label) o.kind = OpKind::Ind;
  } else {
    o.kind = OpKind::Ind;
    o.reg = GprNumber(u);
  }
  // One test covers all four forms, as each stores the result of GprNumber, which is -1 for
  // anything but a word register.
  if (o.reg < 0) return false;
  err.clear();
  return true;
}

}  // namespace

// The result holds the address of s.equ, so the Symbols must outlive it; here each one is used up
// within a single Eval call.
ExprEnv Env(const Symbols& s) { return ExprEnv{&s.equ, s.labels, s.here}; }

// The first character settles immediates and indirect operands. After that, register names are
// tried before Eval, so a symbol with the name of a register cannot hide it.
bool ParseData(const Symbols& s, const std::string& text, Operand& o, std::string& err) {
  // Clears what an earlier parse left in o. On failure o may be partly filled and must not be
  // used.
  o = Operand{};
  if (text.empty()) {
    err = "missing operand";
    return false;
  }
  if (text[0] == '#') {
    ExprValue x;
    if (!Eval(text.substr(1), Env(s), x, err)) return false;
    o.kind = OpKind::Imm;
    o.symbol = x.missing;
    o.label = x.label;
    // A label's address as an immediate: its 16 bits within the segment.
    o.value = int32_t(x.label ? x.value & 0xFFFF : x.value);
    // The limits admit both signed and unsigned 16-bit notation, so -1 and 65535 both pass. Labels
    // are exempt because they were already cut to 16 bits: one at 12345h yields 2345h.
    if (!x.label && (x.value < -32768 || x.value > 65535)) {
      err = "immediate out of range: " + text;
      return false;
    }
    return true;
  }
  if (text[0] == '[') {
    if (text.back() != ']') {
      err = "bad indirect operand " + text;
      return false;
    }
    return ParseIndirect(s, text, o, err);
  }
  std::string u = Upper(text);
  if (int r = GprNumber(u); r >= 0) {
    o.kind = OpKind::Gpr;
    o.reg = r;
    return true;
  }
  if (int r = ByteGprNumber(u); r >= 0) {
    o.kind = OpKind::ByteGpr;
    o.reg = r;
    return true;
  }
  if (auto a = SfrAddress(u)) {
    Register(s, *a, o);
    return true;
  }
  ExprValue x;
  if (!Eval(text, Env(s), x, err)) {
    if (IsIdent(text)) err = "unknown operand " + text;
    return false;
  }
  // A name alone that nothing defines: most likely a register the built-in
  // register file does not know. (A label further down is known from the
  // pass before; in the first pass its line is simply read again.)
  if (IsIdent(text) && !x.missing.empty()) {
    err = "unknown operand " + text;
    return false;
  }
  // A plain number that is the address of a register gets the same treatment as the register's
  // name. A label's address does not, and stays a memory operand.
  if (!x.label && HasShortAddress(s, x.value)) {
    Register(s, uint16_t(x.value), o);
    return true;
  }
  o.symbol = x.missing;
  return DirectAddress(s, x.value, o, err);
}

// Text with a dot is split into base and bit number, so R5.12 gives reg 5 and value 12. Without a
// dot it must be a bit name, looked up first in s.bits and then among the built-in ones.
bool ParseBit(const Symbols& s, const std::string& text, Operand& o, std::string& err) {
  o = Operand{};
  o.kind = OpKind::Bit;
  std::string t = Trim(text);
  std::string u = Upper(t);
  if (size_t dot = u.find('.'); dot != std::string::npos) {
    int64_t n = 0;
    if (!Constant(s, t.substr(dot + 1), n, err)) return false;
    err = "unknown bit " + text;
    if (n < 0 || n > 15) return false;
    o.value = int32_t(n);
    std::string base = Trim(u.substr(0, dot));
    int64_t a = 0;
    // The base may be a word register, a named SFR or a constant address, tried in that order. The
    // constant's own error goes to a local string, so "unknown bit" remains the message.
    if (int r = GprNumber(base); r >= 0) {
      o.reg = r;
    } else if (auto sfr = SfrAddress(base)) {
      o.addr = *sfr;
    } else if (std::string e; Constant(s, base, a, e) && a >= 0 && a <= 0xFFFF) {
      o.addr = uint32_t(a);
    } else {
      return false;
    }
    // A negative reg means that the base is an address. Word registers skip the test and leave
    // addr unset.
    if (o.reg < 0 && !BitAddressable(uint16_t(o.addr))) {
      err = "not bit-addressable: " + text;
      return false;
    }
    err.clear();
    return true;
  }
  if (auto b = s.bits.find(u); b != s.bits.end()) {
    // Replaces the whole operand, its kind included, whereas the built-in names below fill in only
    // address and bit.
    o = b->second;
    return true;
  }
  if (auto b = BitName(u)) {
    o.addr = b->addr;
    o.value = b->bit;
    return true;
  }
  err = "unknown bit " + text;
  return false;
}

// Unlike ParseData, this keeps the full 24-bit address and applies neither DPPs nor short register
// addresses.
bool ParseTarget(const Symbols& s, const std::string& text, Operand& o, std::string& err) {
  o = Operand{};
  if (!text.empty() && text[0] == '[' && text.back() == ']') {
    if (!ParseIndirect(s, text, o, err)) return false;
    // Only the plain register form can be a jump target. [R3+#0] passes too, because ParseIndirect
    // has already reduced it to that form.
    if (o.kind == OpKind::Ind) return true;
    err = "bad jump target " + text;
    return false;
  }
  o.kind = OpKind::Label;
  ExprValue x;
  if (!Eval(text, Env(s), x, err)) {
    err = "bad jump target " + text;
    return false;
  }
  if (x.value < 0 || x.value > 0xFFFFFF) {
    err = "jump target out of range: " + text;
    return false;
  }
  o.addr = uint32_t(x.value);
  // While a name is still missing here, addr is provisional and the caller has to check symbol
  // before relying on it.
  o.symbol = x.missing;
  return true;
}

// Case and the CC_ prefix are optional, and several spellings share one code: "cc_ult" becomes ULT
// and gives CC_C, as "C" does. On failure o stays untouched, and there is no message, so the
// caller must supply one.
bool ParseCond(const std::string& text, Operand& o) {
  static const std::map<std::string, Cond> conds = {
      {"UC", CC_UC},   {"Z", CC_Z},     {"EQ", CC_Z},    {"NZ", CC_NZ},   {"NE", CC_NZ},
      {"C", CC_C},     {"ULT", CC_C},   {"NC", CC_NC},   {"UGE", CC_NC},  {"UGT", CC_UGT},
      {"ULE", CC_ULE}, {"N", CC_N},     {"NN", CC_NN},   {"V", CC_V},     {"NV", CC_NV},
      {"SLT", CC_SLT}, {"SGE", CC_SGE}, {"SGT", CC_SGT}, {"SLE", CC_SLE}, {"NET", CC_NET}};
  std::string u = Upper(text);
  if (u.rfind("CC_", 0) == 0) u = u.substr(3);
  auto it = conds.find(u);
  if (it == conds.end()) return false;
  o = Operand{};
  o.kind = OpKind::Cond;
  o.value = it->second;
  return true;
}

// The name must already be in upper case. The pointer leads into a static table, so it stays valid
// and must not be freed; an unknown name gives nullptr.
const MnemInfo* FindMnemonic(const std::string& u) {
  // Shape describes the operand pattern, not the operation, which is why PRIOR shares Mul and RETP
  // shares Stack with PUSH and POP. The last value is true for the byte instructions.
  static const std::map<std::string, MnemInfo> table = {
      {"MOV", {Op::Mov, Shape::Move, false}},       {"MOVB", {Op::Movb, Shape::Move, true}},
      {"MOVBZ", {Op::Movbz, Shape::MoveExt, true}}, {"MOVBS", {Op::Movbs, Shape::MoveExt, true}},
      {"ADD", {Op::Add, Shape::Alu, false}},        {"ADDB", {Op::Addb, Shape::Alu, true}},
      {"ADDC", {Op::Addc, Shape::Alu, false}},      {"ADDCB", {Op::Addcb, Shape::Alu, true}},
      {"SUB", {Op::Sub, Shape::Alu, false}},        {"SUBB", {Op::Subb, Shape::Alu, true}},
      {"SUBC", {Op::Subc, Shape::Alu, false}},      {"SUBCB", {Op::Subcb, Shape::Alu, true}},
      {"CMP", {Op::Cmp, Shape::Alu, false}},        {"CMPB", {Op::Cmpb, Shape::Alu, true}},
      {"AND", {Op::And, Shape::Alu, false}},        {"ANDB", {Op::Andb, Shape::Alu, true}},
      {"OR", {Op::Or, Shape::Alu, false}},          {"ORB", {Op::Orb, Shape::Alu, true}},
      {"XOR", {Op::Xor, Shape::Alu, false}},        {"XORB", {Op::Xorb, Shape::Alu, true}},
      {"NEG", {Op::Neg, Shape::Single, false}},     {"NEGB", {Op::Negb, Shape::Single, true}},
      {"CPL", {Op::Cpl, Shape::Single, false}},     {"CPLB", {Op::Cplb, Shape::Single, true}},
      {"SHL", {Op::Shl, Shape::Shift, false}},      {"SHR", {Op::Shr, Shape::Shift, false}},
      {"ROL", {Op::Rol, Shape::Shift, false}},      {"ROR", {Op::Ror, Shape::Shift, false}},
      {"ASHR", {Op::Ashr, Shape::Shift, false}},    {"MUL", {Op::Mul, Shape::Mul, false}},
      {"MULU", {Op::Mulu, Shape::Mul, false}},      {"DIV", {Op::Div, Shape::Single, false}},
      {"DIVU", {Op::Divu, Shape::Single, false}},   {"CMPI1", {Op::Cmpi1, Shape::CmpInc, false}},
      {"CMPI2", {Op::Cmpi2, Shape::CmpInc, false}}, {"CMPD1", {Op::Cmpd1, Shape::CmpInc, false}},
      {"CMPD2", {Op::Cmpd2, Shape::CmpInc, false}}, {"BSET", {Op::Bset, Shape::Bit1, false}},
      {"BCLR", {Op::Bclr, Shape::Bit1, false}},     {"BMOV", {Op::Bmov, Shape::Bit2, false}},
      {"JB", {Op::Jb, Shape::BitJump, false}},      {"JNB", {Op::Jnb, Shape::BitJump, false}},
      {"JBC", {Op::Jbc, Shape::BitJump, false}},    {"JNBS", {Op::Jnbs, Shape::BitJump, false}},
      {"JMP", {Op::Jmp, Shape::Jump, false}},       {"JMPR", {Op::Jmpr, Shape::Jump, false}},
      {"JMPA", {Op::Jmpa, Shape::Jump, false}},     {"CALL", {Op::Call, Shape::Call, false}},
      {"CALLA", {Op::Calla, Shape::Call, false}},   {"CALLR", {Op::Callr, Shape::Call, false}},
      {"RET", {Op::Ret, Shape::None, false}},       {"RETI", {Op::Reti, Shape::None, false}},
      {"PUSH", {Op::Push, Shape::Stack, false}},    {"POP", {Op::Pop, Shape::Stack, false}},
      {"SCXT", {Op::Scxt, Shape::Scxt, false}},     {"NOP", {Op::Nop, Shape::None, false}},
      {"IDLE", {Op::Idle, Shape::None, false}},     {"PWRDN", {Op::Pwrdn, Shape::None, false}},
      {"DISWDT", {Op::Diswdt, Shape::None, false}}, {"EINIT", {Op::Einit, Shape::None, false}},
      {"SRVWDT", {Op::Srvwdt, Shape::None, false}}, {"EXTP", {Op::Extp, Shape::ExtPage, false}},
      {"EXTPR", {Op::Extpr, Shape::ExtPage, false}}, {"EXTS", {Op::Exts, Shape::ExtPage, false}},
      {"EXTR", {Op::Extr, Shape::ExtCount, false}}, {"ATOMIC", {Op::Atomic, Shape::ExtCount, false}},
      {"EXTSR", {Op::Extsr, Shape::ExtPage, false}}, {"BFLDL", {Op::Bfldl, Shape::BitField, false}},
      {"BFLDH", {Op::Bfldh, Shape::BitField, false}}, {"BAND", {Op::Band, Shape::Bit2, false}},
      {"BOR", {Op::Bor, Shape::Bit2, false}},       {"BXOR", {Op::Bxor, Shape::Bit2, false}},
      {"BCMP", {Op::Bcmp, Shape::Bit2, false}},     {"BMOVN", {Op::Bmovn, Shape::Bit2, false}},
      {"JMPI", {Op::Jmpi, Shape::Jump, false}},     {"CALLI", {Op::Calli, Shape::Call, false}},
      {"JMPS", {Op::Jmps, Shape::Far, false}},      {"CALLS", {Op::Calls, Shape::Far, false}},
      {"PCALL", {Op::Pcall, Shape::Pcall, false}},  {"RETP", {Op::Retp, Shape::Stack, false}},
      {"RETS", {Op::Rets, Shape::None, false}},     {"TRAP", {Op::Trap, Shape::Trap, false}},
      {"DIVL", {Op::Divl, Shape::Single, false}},   {"DIVLU", {Op::Divlu, Shape::Single, false}},
      {"PRIOR", {Op::Prior, Shape::Mul, false}},    {"SRST", {Op::Srst, Shape::None, false}},
  };
  auto it = table.find(u);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace c167sim
