// Record fields, array elements, and the increment of a FOR variable.
//
// An element or field that a register addresses is an item of mode RegI:
// the register holds the address of a value of the item's type. Every other
// item denotes its value or its variable, so an element selected with a
// constant index is a variable of its own.
#include "codegen/bank.h"
#include "codegen/checks.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/ops.h"

namespace RUKG {

void ParamWord(int16_t r, int32_t adr, int32_t reg) {
  if (!SmallProc) Emit("mov", {R(r), Frame(adr)});
  else if (Foreign && reg > HomeLastReg) BankWord(r, 32 - 2 * reg);  // in the procedure's own bank
  else Emit("mov", {R(r), R(reg)});
}

namespace {

// Address arithmetic of the compiler is 32-bit; wider intermediate values wrap.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(v); }

// Brings a computed index into a register of its own, which the scaling may
// change; false when the index is no value that can be loaded.
bool IndexRegister(G_Item& y) {
  Deref(y);
  SfrValue(y);
  if (IsAddress(y)) {
    RUKS::Mark("bad index");  // a whole array or record
    return false;
  }
  if (y.mode == Var || y.mode == VarParam) {
    Load(y);
    if (!IsReg(y.reg)) return false;  // reported by Load
    if (RegUsed[y.reg] <= 1) return true;
    // The register is shared (a cached variable): scale a copy.
  } else if (!InRegister(y)) {
    RUKS::Mark("bad index");
    return false;
  }
  CopyToScratch(y);
  return true;
}

// Multiplies the index register by the element size e.
void Scale(const G_Item& y, int32_t e) {
  int32_t n;
  Overwritten(y.reg);  // the register no longer holds the index variable
  if (IsPot(n, e)) {
    Emit("shl", {R(y.reg), Imm(n)});
    return;
  }
  int16_t k;
  GetReg(k);
  Emit("mov", {R(k), Imm(e)});
  Emit("mulu", {R(y.reg), R(k)});
  Extp();  // MDL is an SFR, read here through DPP3
  Emit("mov", {R(y.reg), "MDL"});
  FreeReg(k);
}

// An index of an open array, in its register, must lie in 1 to the
// length its parameter holds.
void CheckOpenIndex(int32_t reg, int32_t openLen) {
  int16_t t;
  GetReg(t);
  ParamWord(t, openLen, openLen);
  CheckIndexReg(reg, t);
  FreeReg(t);
}

// Indexes an array whose address is already in x's register.
void IndexAddress(G_Item& x, G_Item& y) {
  G_Type* elem = x.type->base != nullptr ? x.type->base : intType;
  const int32_t e = elem->size;
  const int32_t len = x.type->len;
  const int32_t openLen = x.openLen;
  x.type = elem;
  x.openLen = -1;
  // (With the checks, a constant index of an open array is checked as a
  // computed one.)
  if (y.mode == Const && openLen >= 0 && RunChecks) Load(y);
  if (y.mode == Const) {
    const int64_t wide = int64_t{e} * (y.adr - 1);
    // The offset is an immediate word of the add.
    if ((y.adr < 0 || y.adr > int64_t{len} + 1) && (wide < -32768 || wide > 65535))
      RUKS::Mark("index out of range");
    int32_t off = Wrap(wide);
    if (off != 0) Emit("add", {R(x.reg), Imm(off)});
    return;
  }
  if (!IndexRegister(y)) return;
  if (RunChecks && openLen >= 0) CheckOpenIndex(y.reg, openLen);
  else if (RunChecks) CheckIndex(y.reg, len);
  if (e != 1) Scale(y, e);
  Emit("add", {R(x.reg), R(y.reg)});
  Emit("sub", {R(x.reg), Imm(e)});
  RetReg(y);
}

// True when an element selected by a constant index can be written as an
// operand: a module-level element in a data page that a DPP holds, a frame
// element at a 16-bit offset from the frame base. Indexes from 0 to len + 1
// (the array and the words next to it) are left as they are written.
bool Encodable(const G_Item& x, const G_Item& y, int64_t adr, int32_t e) {
  if (y.adr >= 0 && y.adr <= int64_t{x.type->len} + 1) return true;
  if (x.level != 0) return adr >= -32768 && adr <= 65535;
  const int64_t first = int64_t{RamStart} + adr - e, last = int64_t{RamStart} + adr - 1;
  if (first < 0 || last > 0xFFFFFF) return false;
  for (int64_t a : {first, last})
    if (DPP[static_cast<size_t>((a >> 14) & 3)] != a >> 14) return false;
  return true;
}

}  // namespace

// x := x.f.
void Field(G_Item& x, const G_Object* f) {
  G_Type* ft = f->type != nullptr ? f->type : intType;
  if (IsAddress(x)) {
    if (f->value != 0) Emit("add", {R(x.reg), Imm(f->value)});
    x.type = ft;
    return;
  }
  // The item value of a variable lies its size past its first byte (the
  // word at value - 2 is its last word), for fields of every size.
  x.adr = x.adr - x.type->size + f->value + ft->size;
  // A record of a register procedure occupies several registers: the
  // field's own register follows from its value.
  if (InRegister(x) && x.level != 0 && x.level == curlev && SmallProc) x.reg = ProcReg(x.adr);
  x.type = ft;
  Settle(x);
}

// x := x[y]; y's register is given back.
void Index(G_Item& x, G_Item& y) {
  if (IsAddress(x)) {
    IndexAddress(x, y);
    return;
  }
  G_Type* elem = x.type->base != nullptr ? x.type->base : intType;
  const int32_t S = x.type->size;
  const int32_t e = elem->size;
  const int32_t len = x.type->len;
  int16_t r;
  // (A byte element is always reached through its address.)
  if (y.mode == Const && e != 1) {
    // The element becomes a variable: its item value lies e bytes past its
    // first byte, which is (y - 1) * e behind the array's start.
    const int64_t adr = int64_t{e} * (y.adr - 1) + x.adr - S + e;
    if (!Encodable(x, y, adr, e)) RUKS::Mark("index out of range");
    x.adr = Wrap(adr);
    if (x.level != 0) x.reg = 0;
    x.type = elem;
    return;
  }
  if (x.level == 0) {
    GetReg(r);
    x.reg = r;
    x.mode = RegI;
    Emit("mov", {R(r), Imm(SProcs::HexWord(Near(RamStart + x.adr - S - e)))});
  } else {
    int32_t t = x.adr - S + 2 - e;  // one element before the array's start
    GetReg(r);
    x.reg = r;
    x.mode = RegI;
    x.adr = 0;
    Emit("mov", {R(r), R(FrameBase())});
    Emit("add", {R(r), Imm(t)});
  }
  x.type = elem;
  if (y.mode == Const) {
    if (y.adr != 0) Emit("add", {R(x.reg), Imm(y.adr)});
    return;
  }
  if (!IndexRegister(y)) return;
  if (RunChecks) CheckIndex(y.reg, len);
  if (e != 1) Scale(y, e);
  Emit("add", {R(x.reg), R(y.reg)});
  RetReg(y);
}

void G_StructParam(G_Item& x) {
  int16_t r;
  GetReg(r);
  const bool open = x.type->open;
  if (x.level != curlev) {
    RUKS::Mark("level?");
  } else {
    // An open array's address is its first word, its length the second.
    ParamWord(r, open ? x.adr - 2 : x.adr, open ? x.reg + 1 : x.reg);
  }
  x.openLen = open ? (SmallProc ? x.reg : x.adr) : -1;
  x.mode = RegI;
  x.reg = r;
  x.adr = 0;
}

void G_Len(G_Item& x) {
  if (x.type == nullptr || x.type->form != ArrayForm) {
    RUKS::Mark("bad type!");
    Release(x);
    MakeConstItem(x, intType, 0);
    return;
  }
  if (x.openLen < 0) {
    const int32_t n = x.type->len;
    Release(x);
    MakeConstItem(x, intType, n);
    return;
  }
  ParamWord(static_cast<int16_t>(x.reg), x.openLen, x.openLen);
  x.mode = InReg;
  x.type = intType;
  x.openLen = -1;
}

// The FOR variable x's register holds its value at the loop's head.
void G_LoopHead(const G_Item& x) {
  if (InRegister(x) && x.level != 0 && IsReg(x.reg) && x.reg >= NextReg && x.reg <= LastReg)
    Regs[x.reg] = Key(x);
}

// y := the FOR limit in a register the loop keeps (or a constant).
void G_ForLimit(G_Item& y) {
  if (y.mode == Const) return;
  Deref(y);
  Load(y);
  if (InRegister(y) && IsReg(y.reg) && (y.reg > LastReg || y.reg < NextReg)) Own(y);
}

// x := x + 1, written back to its memory at once.
void G_Inc(G_Item& x) {
  if (InRegister(x)) {
    Emit("add", {R(x.reg), "#1"});
    // The variable is written back at once at every level: the body may
    // read it from memory (a module variable is never cached; a parameter
    // or a write statement reads the memory word).
    if (x.level == 0) {
      Emit("mov", {GlobalAdr(x.adr), R(x.reg)});
    } else if (x.level == curlev && !SmallProc && !IsInt) {
      Emit("mov", {Frame(x.adr), R(x.reg)});
    }
    return;
  }
  if (x.mode == ParReg && x.level == curlev && x.level != 0 && IsReg(x.reg)) {
    // A VAR parameter as loop variable: the loop's register holds its value;
    // it is incremented there and stored through the parameter's address.
    Emit("add", {R(x.reg), "#1"});
    if (SmallProc) {
      Emit("mov", {Ind(ProcReg(x.adr)), R(x.reg)});
    } else {
      int16_t p;
      GetReg(p);
      Emit("mov", {R(p), Frame(x.adr)});
      Emit("mov", {Ind(p), R(x.reg)});
      FreeReg(p);
    }
    return;
  }
  // (A loaded parameter of another level, reported already, goes on to
  // the level check.)
  if (x.mode != Var && x.mode != VarParam && x.mode != ParReg) return;
  int16_t r;
  GetReg(r);
  if (x.level == 0) {
    Emit("mov", {R(r), "#1"});
    Emit("add", {GlobalAdr(x.adr), R(r)});
    FreeReg(r);
    return;
  }
  if (x.level != curlev) {
    RUKS::Mark("level?");
    return;
  }
  if (SmallProc) {
    Emit("mov", {R(r), Ind(x.reg)});
    Emit("add", {R(r), "#1"});
    Emit("mov", {Ind(x.reg), R(r)});
  } else {
    Emit("mov", {R(r), Frame(x.adr)});
    int16_t p = 0;
    if (x.mode == VarParam) {
      GetReg(p);
      Emit("mov", {R(p), R(r)});
      Emit("mov", {R(r), Ind(r)});
    }
    Emit("add", {R(r), "#1"});
    if (x.mode == VarParam) {
      Emit("mov", {Ind(p), R(r)});
      Regs[p] = CacheKey{};
      FreeReg(p);
    } else {
      Emit("mov", {Frame(x.adr), R(r)});
    }
  }
  FreeReg(r);
  if (x.mode == Var) Regs[r] = Key(x);
}

}  // namespace RUKG
