// -lx1's ARRAY n OF CHAR: one byte per element (the array rounded up to
// whole words), the element read and written through its address, string
// constants assigned, and the comparison of character arrays.
//
// The chip moves bytes only through the byte halves of R0 to R7, so a
// byte travels through a free register of those, or through R1 (R2) saved
// on the system stack around the move when the pool has none left.
#include <algorithm>
#include <initializer_list>

#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/labelname.h"
#include "codegen/ops.h"
#include "sprocs/SProcs.h"

namespace RUKG {

G_Type* charElemType;

namespace {

struct LowReg {
  int16_t r;
  bool pushed;
};

bool Among(int32_t r, std::initializer_list<int32_t> regs) {
  return std::find(regs.begin(), regs.end(), r) != regs.end();
}

// A register of R1 to R7 that none of avoid is.
LowReg TakeLow(std::initializer_list<int32_t> avoid) {
  for (int16_t r = std::max<int16_t>(NextReg, 1); r <= std::min<int16_t>(LastReg, 7); ++r) {
    if (RegUsed[r] == 0 && !Among(r, avoid)) {
      ++RegUsed[r];
      Overwritten(r);
      return {r, false};
    }
  }
  int16_t r = 1;
  while (Among(r, avoid)) ++r;
  Emit("push", {R(r)});
  return {r, true};
}

void GiveLow(const LowReg& l) {
  if (l.pushed) Emit("pop", {R(l.r)});
  else FreeReg(l.r);
}

std::string RL(int32_t r) { return "RL" + std::to_string(r); }
std::string RH(int32_t r) { return "RH" + std::to_string(r); }

bool IsLow(int32_t r) { return IsReg(r) && r >= 1 && r <= 7; }

// The text of a string constant or a CHAR constant (a one-character
// literal), without its padding.
bool ConstText(const G_Item& y, std::string& text) {
  if (y.mode == StrConst) {
    text = SProcs::StringText(y.adr);
    return true;
  }
  if (y.mode == Const && y.type->form == CharForm) {
    text = std::string(1, static_cast<char>(y.adr));
    return true;
  }
  return false;
}

// x, an array variable or an address, as a register holding the address
// of its first byte, of the caller's own.
int16_t StartAddress(G_Item& x) {
  int16_t r;
  GetReg(r);
  if (IsAddress(x)) {
    Emit("mov", {R(r), R(x.reg)});
    RetReg(x);
  } else if (x.level == 0) {
    Emit("mov", {R(r), Imm(SProcs::HexWord(Near(RamStart + x.adr - x.type->size)))});
  } else {
    Emit("mov", {R(r), R(FrameBase())});
    Emit("add", {R(r), Imm(x.adr - x.type->size + 2)});
  }
  return r;
}

// The mirrored relation: a op b is b Mirror(op) a.
int16_t Mirror(int16_t op) {
  switch (op) {
    case RUKS::lss: return RUKS::gtr;
    case RUKS::leq: return RUKS::geq;
    case RUKS::gtr: return RUKS::lss;
    case RUKS::geq: return RUKS::leq;
    default: return op;
  }
}

// The array x against the constant text: byte k of x, read from its word,
// against character k, up to the first that differs; then the text's end
// (0X) against the next byte, if the array has one, or the array's end
// (0X) against the next character of a longer text. The flags of the last
// compare give the relation.
void CompareWithText(G_Item& x, const std::string& text) {
  const G_Type* t = x.type;
  const int32_t m = static_cast<int32_t>(text.size());
  const int32_t n = m == t->len ? m : std::min(m, static_cast<int32_t>(t->len)) + 1;
  const int32_t done = GetLabel();
  int16_t a;
  GetReg(a);
  for (int32_t k = 0; k < n; ++k) {
    if (k == t->len) {
      Emit("mov", {R(a), "#0"});
    } else {
      Emit("mov", {R(a), StructWord(x, t->size, k / 2)});
      if (k % 2 == 0) Emit("and", {R(a), Imm(255)});
      else Emit("shr", {R(a), "#8"});
    }
    const int32_t c = k < static_cast<int32_t>(text.size()) ? static_cast<unsigned char>(text[k]) : 0;
    Emit("cmp", {R(a), Imm(c)});
    if (k + 1 < n) Emit("jmp", {"NE", LabelName(done)});
  }
  NewLabel(done, "");
  FreeReg(a);
  if (IsAddress(x)) RetReg(x);
}

// Two character arrays, byte by byte up to the first that differs or the
// end of both strings (a 0 byte or the array's end, after which a shorter
// array reads as 0X); then the two bytes' codes compared as words, after
// the byte register is given back.
void CompareArrays(G_Item& x, G_Item& y) {
  const int32_t lx = x.type->len, ly = y.type->len;
  const int16_t pa = StartAddress(x);
  const int16_t pb = StartAddress(y);
  int16_t c;
  GetReg(c);
  const LowReg l = TakeLow({pa, pb, c});
  const int32_t loop = GetLabel(), diff = GetLabel(), same = GetLabel();
  const int32_t n = std::min(lx, ly);
  if (n > 0) {
    Emit("mov", {R(c), Imm(n)});
    SetLabel(loop);
    Emit("movb", {RL(l.r), "[" + R(pa) + "+]"});
    Emit("movb", {RH(l.r), "[" + R(pb) + "+]"});
    Emit("cmpb", {RL(l.r), RH(l.r)});
    Emit("jmp", {"NE", LabelName(diff)});
    Emit("cmpb", {RL(l.r), "#0"});
    Emit("jmp", {"EQ", LabelName(same)});
    Emit("sub", {R(c), "#1"});
    Emit("jmp", {"NZ", LabelName(loop)});
  }
  // Every byte of the shorter array matched: the longer one's next byte
  // against 0X.
  if (lx < ly) {
    Emit("movb", {RL(l.r), "#0"});
    Emit("movb", {RH(l.r), Ind(pb)});
  } else if (lx > ly) {
    Emit("movb", {RL(l.r), Ind(pa)});
    Emit("movb", {RH(l.r), "#0"});
  }
  if (lx != ly) Emit("jmp", {LabelName(diff)});
  NewLabel(same, "");
  Emit("movb", {RH(l.r), RL(l.r)});
  NewLabel(diff, "");
  Emit("movbz", {R(pa), RL(l.r)});
  Emit("movbz", {R(pb), RH(l.r)});
  GiveLow(l);
  Emit("cmp", {R(pa), R(pb)});
  FreeReg(c);
  FreeReg(pa);
  FreeReg(pb);
}

}  // namespace

bool IsCharArray(const G_Type* t) {
  return t != nullptr && t->form == ArrayForm && t->base == charElemType && !t->open;
}

void DerefByte(G_Item& x) {
  if (IsLow(x.reg)) {
    Emit("movb", {RL(x.reg), Ind(x.reg)});
    Emit("movbz", {R(x.reg), RL(x.reg)});
  } else {
    const LowReg l = TakeLow({x.reg});
    Emit("movb", {RL(l.r), Ind(x.reg)});
    Emit("movbz", {R(x.reg), RL(l.r)});
    GiveLow(l);
  }
  x.mode = InReg;
  x.type = charType;
}

void StoreByte(G_Item& x, G_Item& y) {
  Deref(y);
  if (!InRegister(y)) Load(y);
  ForgetProcedureValues();
  if (IsLow(y.reg)) {
    Emit("movb", {Ind(x.reg), RL(y.reg)});
  } else {
    const LowReg l = TakeLow({x.reg, y.reg});
    Emit("mov", {R(l.r), R(y.reg)});
    Emit("movb", {Ind(x.reg), RL(l.r)});
    GiveLow(l);
  }
  if (InRegister(y) || y.mode == ParReg) RetReg(y);
  RetReg(x);
}

bool StoreString(G_Item& x, const G_Item& y) {
  std::string text;
  if (!IsCharArray(x.type) || !ConstText(y, text)) return false;
  const G_Type* t = x.type;
  if (static_cast<int32_t>(text.size()) > t->len) RUKS::Mark("string too long!");
  text.resize(static_cast<size_t>(t->size), '\0');  // padded with 0X to the array's end
  int16_t r;
  GetReg(r);
  int32_t held = -1;
  for (int32_t k = 0; k < t->size / 2; ++k) {
    const int32_t w = static_cast<unsigned char>(text[2 * k]) | static_cast<unsigned char>(text[2 * k + 1]) << 8;
    if (w != held) Emit("mov", {R(r), Imm(w)});
    held = w;
    Emit("mov", {StructWord(x, t->size, k), R(r)});
  }
  FreeReg(r);
  if (IsAddress(x)) RetReg(x);
  ForgetProcedureValues();
  return true;
}

bool StringRelation(int16_t op, G_Item& x, G_Item& y) {
  const bool ax = IsCharArray(x.type) && x.mode != Const && x.mode != StrConst;
  const bool ay = IsCharArray(y.type) && y.mode != Const && y.mode != StrConst;
  if (!ax && !ay) return false;
  std::string text;
  LastOp = op;
  if (ax && ay) {
    CompareArrays(x, y);
  } else if (ax && ConstText(y, text)) {
    CompareWithText(x, text);
  } else if (ay && ConstText(x, text)) {
    LastOp = Mirror(op);
    CompareWithText(y, text);
  } else {
    RUKS::Mark("bad type!");
  }
  return true;
}

}  // namespace RUKG
