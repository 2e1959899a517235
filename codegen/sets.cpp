// -lx1's SET: a word whose bits 0 to 15 are its elements. A constant set is
// a constant word; "+" is or, "*" and, "/" xor, "-" and with the
// complement; e IN s tests bit e. Elements computed at run time are shifted
// into place: the chip takes a shift count's low four bits.
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/ops.h"

namespace RUKG {

namespace {

int32_t Bits(int32_t lo, int32_t hi) {
  if (lo > hi) return 0;
  return ((0xFFFF << lo) & (0xFFFF >> (15 - hi))) & 0xFFFF;
}

// An element given as a constant must be one of 0 to 15.
bool ElementInRange(G_Item& e) {
  if (e.mode != Const || (e.adr >= 0 && e.adr <= 15)) return true;
  RUKS::Mark("value out of range");
  return false;
}

bool IsElement(G_Item& e) {
  Deref(e);
  SfrValue(e);
  if (OperandForm(e) == IntForm) return true;
  RUKS::Mark("bad type!");
  Release(e);
  return false;
}

// x := x or the word in register r (given back), x a SET.
void Unite(G_Item& x, int16_t r) {
  if (x.mode == Const && x.adr == 0) {
    x.mode = InReg;
    x.reg = r;
    x.type = setType;
    return;
  }
  if (x.mode == Const) {
    Emit("or", {R(r), Imm(x.adr)});
    x.mode = InReg;
    x.reg = r;
    x.type = setType;
    return;
  }
  Own(x);
  Emit("or", {R(x.reg), R(r)});
  Overwritten(x.reg);
  FreeReg(r);
}

// Register r := the mask of bits from the value of e on (up, 0FFFFh
// shifted left) or up to it (down, 0FFFFh shifted right by 15 - e).
void Mask(int16_t r, G_Item& e, bool up) {
  if (!InRegister(e)) Load(e);
  Emit("mov", {R(r), Imm(SProcs::HexWord(0xFFFF))});
  if (up) {
    Emit("shl", {R(r), R(e.reg)});
  } else {
    int16_t n;
    GetReg(n);
    Emit("mov", {R(n), "#15"});
    Emit("sub", {R(n), R(e.reg)});
    Emit("shr", {R(r), R(n)});
    FreeReg(n);
  }
  Overwritten(r);
  RetReg(e);
}

}  // namespace

void G_SetElement(G_Item& x, G_Item& e) {
  if (!IsElement(e) || !ElementInRange(e)) return;
  if (e.mode == Const) {
    if (x.mode == Const) {
      x.adr |= 1 << e.adr;
      return;
    }
    Own(x);
    Emit("or", {R(x.reg), Imm(SProcs::HexWord(1 << e.adr))});
    Overwritten(x.reg);
    return;
  }
  if (!InRegister(e)) Load(e);
  int16_t r;
  GetReg(r);
  Emit("mov", {R(r), "#1"});
  Emit("shl", {R(r), R(e.reg)});
  Overwritten(r);
  RetReg(e);
  Unite(x, r);
}

void G_SetRange(G_Item& x, G_Item& lo, G_Item& hi) {
  const bool ok = IsElement(lo) && IsElement(hi);
  if (!ok) {
    Release(lo);
    Release(hi);
    return;
  }
  if (!ElementInRange(lo) || !ElementInRange(hi)) {
    Release(lo);
    Release(hi);
    return;
  }
  if (lo.mode == Const && hi.mode == Const) {
    G_Item bits;
    MakeConstItem(bits, setType, Bits(lo.adr, hi.adr));
    if (x.mode == Const) {
      x.adr |= bits.adr;
    } else if (bits.adr != 0) {
      Own(x);
      Emit("or", {R(x.reg), Imm(SProcs::HexWord(bits.adr))});
      Overwritten(x.reg);
    }
    return;
  }
  // (0FFFFh << lo) and (0FFFFh >> (15 - hi)): empty when lo > hi.
  int16_t a, b;
  GetReg(a);
  if (lo.mode == Const) Emit("mov", {R(a), Imm(SProcs::HexWord(Bits(lo.adr, 15)))});
  else Mask(a, lo, true);
  GetReg(b);
  if (hi.mode == Const) Emit("mov", {R(b), Imm(SProcs::HexWord(Bits(0, hi.adr)))});
  else Mask(b, hi, false);
  Emit("and", {R(a), R(b)});
  Overwritten(a);
  FreeReg(b);
  Unite(x, a);
}

void SetOp(int16_t op, G_Item& x, G_Item& y) {
  if (x.mode == Const && y.mode == Const) {
    int32_t v = 0;
    switch (op) {
      case RUKS::plus: v = x.adr | y.adr; break;
      case RUKS::minus: v = x.adr & ~y.adr & 0xFFFF; break;
      case RUKS::times: v = x.adr & y.adr; break;
      case RUKS::slash: v = x.adr ^ y.adr; break;
      default: RUKS::Mark("bad type!"); break;
    }
    MakeConstItem(x, setType, v);
    return;
  }
  const char* mn = op == RUKS::plus ? "or" : op == RUKS::times || op == RUKS::minus ? "and" : op == RUKS::slash ? "xor" : nullptr;
  if (mn == nullptr) {
    RUKS::Mark("bad type!");
    Release(y);
    return;
  }
  Own(x);
  if (op == RUKS::minus) {
    if (y.mode == Const) {
      y.adr = ~y.adr & 0xFFFF;
    } else {
      Own(y);
      Emit("cpl", {R(y.reg)});
      Overwritten(y.reg);
    }
  } else if (y.mode != Const) {
    Load(y);
  }
  Emit(mn, {R(x.reg), y.mode == Const ? Imm(SProcs::HexWord(y.adr)) : Operand(y)});
  Overwritten(x.reg);
  x.type = setType;
  if (y.mode != Const) RetReg(y);
}

void SetComplement(G_Item& x) {
  Deref(x);
  if (x.mode == Const) {
    x.adr = ~x.adr & 0xFFFF;
    return;
  }
  Own(x);
  Emit("cpl", {R(x.reg)});
  Overwritten(x.reg);
}

// e IN s: a condition, true when bit e of s is set (the Z flag clear).
void G_In(G_Item& e, G_Item& s) {
  Deref(s);
  // An SFR's bits are a SET too.
  const bool sfr = s.mode == SfrReg;
  SfrValue(s);
  if (sfr) s.type = setType;
  if (!IsElement(e)) {
    Release(s);
    return;
  }
  if (OperandForm(s) != SetForm) {
    RUKS::Mark("bad type!");
    Release(e);
    Release(s);
    return;
  }
  if (!ElementInRange(e)) {
    Release(s);
    return;
  }
  if (e.mode == Const && s.mode == Const) {
    MakeConstItem(e, boolType, (s.adr >> e.adr) & 1);
    return;
  }
  Own(s);
  if (e.mode == Const) {
    Emit("and", {R(s.reg), Imm(SProcs::HexWord(1 << e.adr))});
  } else {
    if (!InRegister(e)) Load(e);
    Emit("shr", {R(s.reg), R(e.reg)});
    Emit("and", {R(s.reg), "#1"});
    RetReg(e);
  }
  Overwritten(s.reg);
  RetReg(s);
  LastOp = RUKS::neq;
  e.mode = CondJump;
  e.type = boolType;
}

// INCL(v, e): v := v + {e}; EXCL(v, e): v := v - {e}; v's address once.
void G_InclExcl(bool incl, G_Item& v, G_Item& e) {
  const bool variable = v.mode == Var || v.mode == VarParam || v.mode == InReg || v.mode == RegI;
  if (!variable || v.type->form != SetForm) {
    RUKS::Mark(variable ? "bad type!" : "illegal assignment?");
    Release(v);
    Release(e);
    return;
  }
  G_Item one;
  MakeConstItem(one, setType, 0);
  G_SetElement(one, e);
  G_Item z = v;
  if (z.mode == RegI && IsReg(z.reg)) {
    ++RegUsed[z.reg];
    CopyToScratch(z);
  }
  Deref(z);
  SetOp(incl ? RUKS::plus : RUKS::minus, z, one);
  Store(v, z);
}

}  // namespace RUKG
