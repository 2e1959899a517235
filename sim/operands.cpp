/*
 * Turns the text of operands, bits, jump targets, condition names and mnemonics into Operand
 * records and table entries. What a data or register operand becomes depends on the EXT state and
 * the DPP assumptions held in Symbols, which is only read here, so the caller must have it match
 * the instruction being parsed. The run-time side in memory.cpp, DataAddress and ShortAddress,
 * applies the matching rules to the addresses stored here. Names that cannot be resolved yet are
 * kept in upper case in the operand's symbol. On a false return the operand may be half filled and
 * must not be used.
 */
#include "operands.h"

#include "sfr.h"
#include "text.h"

namespace c167sim {
namespace {

// Expects upper-case text; the callers fold it first.
int GprNumber(const std::string& u) {  // "R0".."R15" -> 0..15, else -1
  if (u.size() < 2 || u.size() > 3 || u[0] != 'R') return -1;
  auto n = ParseNumber(u.substr(1));
  // The range test has no lower bound; requiring a digit right after the R is what keeps out a
  // sign.
  if (!n || *n > 15 || !std::isdigit(static_cast<unsigned char>(u[1]))) return -1;
  // One spelling per register: R5 and R10 pass, R05 does not.
  if (u.size() == 3 && u[1] == '0') return -1;
  return int(*n);
}

// The number is also the byte's offset from CP, since Rk is the word at CP + 2k with its low byte
// first: RL3 gives 6 and RH3 gives 7.
int ByteGprNumber(const std::string& u) {  // "RL0"=0, "RH0"=1, ... "RH7"=15
  if (u.size() != 3 || u[0] != 'R' || (u[1] != 'L' && u[1] != 'H')) return -1;
  if (u[2] < '0' || u[2] > '7') return -1;
  return 2 * (u[2] - '0') + (u[1] == 'H' ? 1 : 0);
}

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
  if (v < 0 || v > 0xFFFFFF) {
    err = "address out of range";
    return false;
  }
  o.kind = OpKind::Mem;
  // The segment case comes first and keeps 16 bits, because EXTS supplies only the bits above
  // them. A value that already fits in 16 bits passes unchanged in any state.
  if (v <= 0xFFFF || s.ext.seg) {
    o.addr = uint32_t(v & 0xFFFF);
    return true;
  }
  if (s.ext.page) {
    o.addr = uint32_t(v & 0x3FFF);
    return true;
  }
  // Example: 12345h lies in page 4 at offset 2345h. If DPP2 is assumed to hold page 4, the result
  // is 8000h + 2345h = A345h, whose top two bits make DataAddress choose DPP2. The lowest matching
  // DPP wins.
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
  // The ESFRs lie below the SFR area at FE00h, so one comparison tells them apart. As a long
  // address an ESFR goes through a DPP like other data: F100h uses DPP3 and is reached only while
  // that holds page 3, as it does after reset.
  bool esfr = a < 0xFE00;
  o.kind = esfr && !s.ext.reg ? OpKind::Mem : OpKind::Sfr;
  o.addr = a;
}

// A short address is a word number in an 8-bit field, so odd addresses have none. Word numbers F0h
// and up encode the general registers, which leaves EFh as the last: FE00h + 2 * EFh = FFDEh, and
// F1DEh for the ESFRs.
bool HasShortAddress(const Symbols& s, int64_t v) {
  if (v & 1) return false;
  return (v >= 0xFE00 && v <= 0xFFDE) || (s.ext.reg && v >= 0xF000 && v <= 0xF1DE);
}

// The text must start with '[' and end with ']', as ParseData has checked. Blanks are dropped, so
// "[ R5 + #4 ]" is read as "R5+#4".
bool ParseIndirect(const std::string& text, Operand& o, std::string& err) {
  std::string in;
  for (char c : text.substr(1, text.size() - 2))
    if (c != ' ' && c != '\t') in += c;
  in = Upper(in);
  // Set in advance so that each early return reports it; cleared only on success.
  err = "bad indirect operand " + text;
  if (in.empty()) return false;
  if (in[0] == '-') {
    o.kind = OpKind::IndPreDec;
    o.reg = GprNumber(in.substr(1));
  } else if (in.back() == '+') {
    // Must be tested before the displacement form, which would also find this plus sign and then
    // fail for want of a '#'.
    o.kind = OpKind::IndPostInc;
    o.reg = GprNumber(in.substr(0, in.size() - 1));
  } else if (size_t p = in.find_first_of("+-"); p != std::string::npos) {
    std::string d = in.substr(p + 1);
    if (d.empty() || d[0] != '#') return false;
    auto v = ParseNumber(d.substr(1));
    if (!v || *v < -32768 || *v > 65535) return false;
    o.kind = OpKind::IndDisp;
    o.reg = GprNumber(in.substr(0, p));
    // The sign between register and '#' is folded into the value: [R0-#2] stores -2. A large
    // positive displacement such as 65534 is stored as written, not wrapped to -2.
    o.value = int32_t(in[p] == '-' ? -*v : *v);
    if (o.value == 0) o.kind = OpKind::Ind;  // [Rw+#0] is [Rw]: the short form
  } else {
    o.kind = OpKind::Ind;
    o.reg = GprNumber(in);
  }
  // One check covers the register of all four forms.
  if (o.reg < 0) return false;
  err.clear();
  return true;
}

}  // namespace

// The order of the tests settles what a name means: registers and SFRs come before the program's
// own equates, so an equate cannot redefine them. The error text is meaningful only when the
// result is false.
bool ParseData(const Symbols& s, const std::string& text, Operand& o, std::string& err) {
  o = Operand{};
  if (text.empty()) {
    err = "missing operand";
    return false;
  }
  if (text[0] == '#') {
    std::string t = Trim(text.substr(1));
    o.kind = OpKind::Imm;
    if (auto v = ParseNumber(t)) {
      o.value = int32_t(*v);
      // The range admits both the signed and the unsigned spelling of a 16-bit value: -1 and 65535
      // are each accepted and share the same low 16 bits.
      if (*v < -32768 || *v > 65535) {
        err = "immediate out of range: " + text;
        return false;
      }
      return true;
    }
    if (IsIdent(t)) {
      if (auto e = s.equ.find(Upper(t)); e != s.equ.end()) {
        o.value = int32_t(e->second);
      } else {
        // Not an equate known so far: the name is kept and no error is raised here.
        o.symbol = Upper(t);
      }
      return true;
    }
    err = "bad immediate " + text;
    return false;
  }
  if (text[0] == '[') {
    if (text.back() != ']') {
      err = "bad indirect operand " + text;
      return false;
    }
    return ParseIndirect(text, o, err);
  }
  if (auto v = ParseNumber(text)) {
    // A number that names a register's address gives the same operand as the register's name. An
    // odd one, such as FE11h, falls through to an ordinary memory operand.
    if (HasShortAddress(s, *v)) {
      Register(s, uint16_t(*v), o);
      return true;
    }
    return DirectAddress(s, *v, o, err);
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
  if (auto e = s.equ.find(u); e != s.equ.end()) return DirectAddress(s, e->second, o, err);
  err = "unknown operand " + text;
  return false;
}

// The result holds the bit number in value and the word in either reg or addr: R3.7 gives reg 3,
// value 7. A dotted form takes a register, an SFR or a number as its base; equates are not
// consulted.
bool ParseBit(const Symbols& s, const std::string& text, Operand& o, std::string& err) {
  o = Operand{};
  o.kind = OpKind::Bit;
  std::string u = Upper(Trim(text));
  err = "unknown bit " + text;
  if (size_t dot = u.find('.'); dot != std::string::npos) {
    auto n = ParseNumber(u.substr(dot + 1));
    if (!n || *n < 0 || *n > 15) return false;
    o.value = int32_t(*n);
    std::string base = u.substr(0, dot);
    if (int r = GprNumber(base); r >= 0) {
      o.reg = r;
    } else if (auto a = SfrAddress(base)) {
      o.addr = *a;
    } else if (auto v = ParseNumber(base); v && *v >= 0 && *v <= 0xFFFF) {
      o.addr = uint32_t(*v);
    } else {
      return false;
    }
    // A general register skips the address check. This relies on a fresh Operand having a negative
    // reg, which marks the base as an address.
    if (o.reg < 0 && !BitAddressable(uint16_t(o.addr))) {
      err = "not bit-addressable: " + text;
      return false;
    }
    err.clear();
    return true;
  }
  // The program's own bit names are looked up before the built-in ones, so here, unlike in
  // ParseData, a program can shadow a predefined name. The stored operand replaces the whole
  // result, kind included.
  if (auto b = s.bits.find(u); b != s.bits.end()) {
    o = b->second;
    err.clear();
    return true;
  }
  if (auto b = BitName(u)) {
    o.addr = b->addr;
    o.value = b->bit;
    err.clear();
    return true;
  }
  return false;
}

// A number is taken as a full 24-bit code address, with no DPP or EXT translation; a name is left
// for later, whether or not it exists.
bool ParseTarget(const std::string& text, Operand& o, std::string& err) {
  o = Operand{};
  o.kind = OpKind::Label;
  if (auto v = ParseNumber(text); v && *v >= 0 && *v <= 0xFFFFFF) {
    o.addr = uint32_t(*v);
    return true;
  }
  if (IsIdent(text)) {
    o.symbol = Upper(text);
    return true;
  }
  err = "bad jump target " + text;
  return false;
}

// Sets no error text, so the caller must word its own; the operand is untouched on failure. The
// CC_ prefix is optional, and synonyms share a code: CC_ULT and C both give CC_C, since an
// unsigned "less than" leaves the carry set after a compare.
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

// Expects upper case and returns null for an unknown mnemonic. The pointer refers into a static
// table that is built on the first call and not changed afterwards, so it stays valid and must not
// be freed. The shape tells which operands the mnemonic takes: DIV has the single-operand shape
// because its dividend is implicit in the multiply/divide register.
const MnemInfo* FindMnemonic(const std::string& u) {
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
  };
  auto it = table.find(u);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace c167sim
