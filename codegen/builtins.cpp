// -lx1's standard procedures: INC and DEC, ODD, the shifts LSL, ASR and
// ROR, and ASSERT; and the results of function procedures.
#include "codegen/checks.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/ops.h"

namespace RUKG {

// x := x + y (INC) or x - y (DEC); x's address, if it was computed, is
// computed once: the value is worked on in a copy and stored through x.
void G_IncDec(bool inc, G_Item& x, G_Item& y) {
  const bool sfr = x.mode == SfrReg;
  const bool variable = x.mode == Var || x.mode == VarParam || x.mode == InReg || x.mode == RegI || sfr;
  const bool amount = y.mode == SfrReg || y.type->form == IntForm;
  if (!variable || (!sfr && x.type->form != IntForm) || !amount) {
    RUKS::Mark(variable ? "bad type!" : "illegal assignment?");
    Release(x);
    Release(y);
    return;
  }
  G_Item z = x;
  if (z.mode == RegI && IsReg(z.reg)) {
    // Both items hold the address register until the copy takes its own.
    ++RegUsed[z.reg];
    CopyToScratch(z);
  }
  Op2(inc ? RUKS::plus : RUKS::minus, z, y);
  Store(x, z);
}

// x := ODD(x), a BOOLEAN: bit 0 of the word.
void G_Odd(G_Item& x) {
  Deref(x);
  SfrValue(x);
  if (OperandForm(x) != IntForm) {
    RUKS::Mark("bad type!");
    Release(x);
    MakeConstItem(x, boolType, 0);
    return;
  }
  if (x.mode == Const) {
    MakeConstItem(x, boolType, x.adr & 1);
    return;
  }
  Own(x);
  Emit("and", {R(x.reg), "#1"});
  Overwritten(x.reg);
  x.type = boolType;
}

// ORD(c): the CHAR's word read as an INTEGER, no code.
void G_Ord(G_Item& x) {
  Deref(x);
  if (OperandForm(x) != CharForm) {
    RUKS::Mark("bad type!");
    Release(x);
    MakeConstItem(x, intType, 0);
    return;
  }
  // A value, not the variable: ORD(c) of a VAR parameter may be passed on
  // as a value, and is no INTEGER variable a VAR formal could take.
  if (x.mode != Const) Own(x);
  x.type = intType;
}

// CHR(i): a constant must be a code 0 to 255; a computed value keeps its
// low byte, so that a CHAR always holds a code.
void G_Chr(G_Item& x) {
  Deref(x);
  SfrValue(x);
  if (OperandForm(x) != IntForm) {
    RUKS::Mark("bad type!");
    Release(x);
    MakeConstItem(x, charType, 0);
    return;
  }
  if (x.mode == Const) {
    if (x.adr < 0 || x.adr > 255) RUKS::Mark("value out of range");
    MakeConstItem(x, charType, x.adr & 0xFF);
    return;
  }
  Own(x);
  Emit("and", {R(x.reg), Imm(255)});
  Overwritten(x.reg);
  x.type = charType;
}

namespace {

// The word v shifted as fn says by n places (0 to 15).
int32_t Shifted(int16_t fn, int32_t v, int32_t n) {
  const uint32_t w = static_cast<uint32_t>(v) & 0xFFFF;
  switch (fn) {
    case kLsl: return static_cast<int32_t>((w << n) & 0xFFFF);
    case kAsr: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(w) >> n) & 0xFFFF);
    default: return static_cast<int32_t>(((w >> n) | (w << (16 - n))) & 0xFFFF);  // ROR
  }
}

}  // namespace

// x := LSL(x, y), ASR(x, y) or ROR(x, y). The chip shifts by the low four
// bits of a register; a constant count must be one of 0 to 15.
void G_Shift(int16_t fn, G_Item& x, G_Item& y) {
  Deref(x);
  Deref(y);
  SfrValue(x);
  SfrValue(y);
  if (OperandForm(x) != IntForm || OperandForm(y) != IntForm) {
    RUKS::Mark("bad type!");
    Release(x);
    Release(y);
    MakeConstItem(x, intType, 0);
    return;
  }
  if (y.mode == Const && (y.adr < 0 || y.adr > 15)) {
    RUKS::Mark("value out of range");
    y.adr &= 15;
  }
  if (x.mode == Const && y.mode == Const) {
    MakeConstItem(x, intType, Shifted(fn, x.adr, y.adr));
    return;
  }
  Own(x);
  if (y.mode != Const && !InRegister(y)) Load(y);
  const char* mn = fn == kLsl ? "shl" : fn == kAsr ? "ashr" : "ror";
  Emit(mn, {R(x.reg), y.mode == Const ? Imm(y.adr) : R(y.reg)});
  Overwritten(x.reg);
  if (y.mode != Const) RetReg(y);
}

// ASSERT(x): when the condition x is false, the program stops with a report
// naming the source line, as a failed run-time check does.
void G_Assert(G_Item& x) {
  if (x.type == nullptr || x.type->form != BoolForm) {
    RUKS::Mark("bad type!");
    Release(x);
    return;
  }
  FalseJumpTo(x, AssertReport());
}

int32_t ResultWord = 0;

namespace {

// The result word as an item of the given type.
G_Item ResultItem(G_Type* type) {
  G_Item r;
  r.mode = Var;
  r.level = 0;
  r.type = type;
  r.adr = ResultWord;
  r.reg = 16;
  return r;
}

}  // namespace

// RETURN x: the result goes to the result word, which the caller reads
// right after the call.
void G_Return(G_Item& x, G_Type* type) {
  // (An element of a character array is a CHAR.)
  if (x.type != type && !(x.type == charElemType && type == charType)) {
    RUKS::Mark("bad type!");
    Release(x);
    return;
  }
  G_Item r = ResultItem(type);
  Store(r, x);
}

// x := the result of the call just made, in a register.
void G_FunctionResult(G_Item& x, G_Type* type) {
  x = ResultItem(type);
  Load(x);
}

}  // namespace RUKG
