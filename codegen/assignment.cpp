// Assignment: the "mov" forms for every kind of target and source, and the
// register cache kept consistent.
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/ops.h"

namespace RUKG {

namespace {

// The form an assignment compares: an element's form for an array.
int16_t ElemForm(const G_Type* t) {
  if (t->form == ArrayForm && t->base != nullptr) return t->base->form;
  return t->form;
}

// Writes "mov dest, source" (the source operand is Y) and keeps the
// register cache right: the target's old cached values are dropped.
void DecY(G_Item X, G_Item Y, const std::string& dest) {
  const CacheKey key = Key(X);
  // Whatever register held the target's old value holds it no more (only
  // procedure variables are looked up in the cache).
  if (InRegister(X) || X.level != 0) ForgetKey(key);
  // A store through an address may change any element: no cached value of
  // a procedure variable is known any more.
  if (IsAddress(X)) ForgetProcedureValues();
  const std::string source = Operand(Y);
  if (source.empty() || (Y.mode == Var && Y.level != 0)) {
    RUKS::Mark(Y.mode == Var ? "level!" : "mode not Var?");
    Emit("mov", {dest});
    return;
  }
  Emit("mov", {dest, source});
  if (InRegister(Y) && !IsAddress(X)) {
    // The source register now holds the target's value too, and no other
    // one does; when another holder shares it (a loop variable, a cached
    // variable still in use) it keeps naming that one, whose value may
    // change.
    ForgetKey(key);
    if (IsReg(Y.reg) && RegUsed[Y.reg] <= 1) Regs[Y.reg] = key;
  }
  if (InRegister(Y) || Y.mode == ParReg) RetReg(Y);
}

}  // namespace

// Word k of a structured variable (array or record), as an operand:
// module memory, a frame slot, a register of a register procedure, or
// through the register that holds its address. Empty for any other item.
std::string StructWord(const G_Item& x, int32_t size, int32_t k) {
  if (IsAddress(x)) return Disp(x.reg, 2 * k);
  const int32_t value = x.adr - size + 2 + 2 * k;  // item value of word k
  if (x.mode == Var && x.level == 0) return GlobalAdr(value);
  if (x.mode == Var && x.level == curlev && !SmallProc) return Frame(value);
  if (InRegister(x) && x.level == curlev && SmallProc) return R(ProcReg(value));
  return "";
}

namespace {

// Whole-array or whole-record assignment: word by word through a scratch
// register. Both sides must be variables of the same type.
void StoreStruct(G_Item& x, G_Item& y, const G_Type* t) {
  const int32_t words = t->size / 2;
  if (words > 0 && (StructWord(x, t->size, 0).empty() || StructWord(y, t->size, 0).empty())) {
    RUKS::Mark("incompatible assignement");
    return;
  }
  int16_t r;
  GetReg(r);
  for (int32_t k = 0; k < words; ++k) {
    Emit("mov", {R(r), StructWord(y, t->size, k)});
    Emit("mov", {StructWord(x, t->size, k), R(r)});
  }
  FreeReg(r);
  if (IsAddress(x)) RetReg(x);
  if (IsAddress(y)) RetReg(y);
  // The copy changed several variables at once: forget every cached value.
  for (int32_t q = NextReg; q <= LastReg; ++q)
    if (IsReg(q)) Regs[q] = CacheKey{};
}

// Case 1: BOOLEAN, INTEGER, array and record variables.
void StoreVariable(G_Item& x, G_Item& y) {
  if (x.mode == Var || InRegister(x)) {
    if (x.level == 0) {
      // A register target is an element's address: a memory-to-memory move
      // takes a source element through its address as well.
      if (x.mode == Var) Deref(y);
      Load(y);
      DecY(x, y, x.mode == Var ? GlobalAdr(x.adr) : Ind(x.reg));
    } else if (x.level == curlev) {
      if (SmallProc && !IsAddress(x)) {
        if (x.reg == y.reg) return;
        DecY(x, y, R(x.reg));
      } else {
        Load(y);
        Deref(y);
        DecY(x, y, IsAddress(x) ? Disp(x.reg, x.adr) : Frame(x.adr));
      }
    } else {
      RUKS::Mark("level!");
      return;
    }
    if (InRegister(x)) RetReg(x);
    return;
  }
  if (x.mode == VarParam) {
    Deref(y);
    if (SmallProc) {
      if (y.mode == Const) {
        int16_t t;
        GetReg(t);
        Emit("mov", {R(t), Imm(y.adr)});
        Emit("mov", {Ind(x.reg), R(t)});
        FreeReg(t);
      } else {
        DecY(x, y, Ind(x.reg));
      }
      return;
    }
    // The slot holds the parameter's address.
    int16_t p;
    GetReg(p);
    Emit("mov", {R(p), Frame(x.adr)});
    // (The outcome of "&" or OR is a value in the register it was computed in.)
    if (!InRegister(y) && y.mode != ParReg && y.mode != CondJump) Load(y);
    Emit("mov", {Ind(p), R(y.reg)});
    RetReg(y);
    FreeReg(p);
    return;
  }
  RUKS::Mark("illegal assignement");
}

// Case 2: writing an SFR.
void StoreSfr(G_Item& x, G_Item& y) {
  Deref(y);
  if (y.mode == Const) {
    SfrPrefix(x, false);
    Emit("mov", {x.sfrName, Imm(y.adr)});
  } else if (InRegister(y) || y.mode == ParReg) {
    SfrPrefix(x, true);
    Emit("mov", {x.sfrName, R(y.reg)});
    RetReg(y);
  } else if (y.mode == VarParam && SmallProc && DPP[3] == 3) {
    SfrPrefix(x, true);
    Emit("mov", {x.sfrName, Ind(y.reg)});
  } else {
    // (With DPP3 remapped the variable is fetched first: the page override
    // for the SFR would also move the indirect operand to page 3.)
    Load(y);
    SfrPrefix(x, true);
    Emit("mov", {x.sfrName, R(y.reg)});
    RetReg(y);
  }
}

// Case 3: reading an SFR into a variable.
// With DPP3 on another page than 3 an SFR next to an indirect operand needs
// the page override, which would move the memory operand to page 3 as well:
// the value then goes through a scratch register.
void SfrThroughRegister(G_Item& y, const std::string& target) {
  int16_t t;
  GetReg(t);
  SfrPrefix(y, true);
  Emit("mov", {R(t), y.sfrName});
  Emit("mov", {target, R(t)});
  FreeReg(t);
}

// x := SFR y (x a variable, a parameter or an element).
void LoadSfr(G_Item& x, G_Item& y) {
  const bool paged = DPP[3] != 3;
  if (InRegister(x)) {
    if (IsAddress(x) && paged) {
      SfrThroughRegister(y, Ind(x.reg));
      RetReg(x);
      return;
    }
    SfrPrefix(y, true);
    if (IsAddress(x)) {
      Emit("mov", {Ind(x.reg), y.sfrName});
      RetReg(x);
    } else {
      Emit("mov", {R(x.reg), y.sfrName});
      ForgetKey(Key(x));
    }
    return;
  }
  if (x.mode == Var) {
    EsfrOnly(y);
    if (x.level == 0) {
      Emit("mov", {GlobalAdr(x.adr), y.sfrName});
    } else if (x.level != curlev) {
      RUKS::Mark("level!");
    } else if (!SmallProc) {
      int16_t t;
      GetReg(t);
      SfrPrefix(y, true);
      Emit("mov", {R(t), y.sfrName});
      Emit("mov", {Frame(x.adr), R(t)});
      FreeReg(t);
      ForgetKey(Key(x));
    }
    return;
  }
  if (x.mode == VarParam) {
    if (SmallProc && paged) {
      SfrThroughRegister(y, Ind(x.reg));
      return;
    }
    if (SmallProc) {
      EsfrOnly(y);
      Emit("mov", {Ind(x.reg), y.sfrName});
      return;
    }
    int16_t a, b;
    GetReg(a);
    SfrPrefix(y, true);  // a register target: the SFR goes through DPP3
    Emit("mov", {R(a), y.sfrName});
    GetReg(b);
    Emit("mov", {R(b), Frame(x.adr)});
    Emit("mov", {Ind(b), R(a)});
    FreeReg(a);
    FreeReg(b);
    return;
  }
  RUKS::Mark(" mode not Var?");
}

}  // namespace

// x := y: the code of the assignment; y's register is given back.
void Store(G_Item& x, G_Item& y) {
  CharToString(y, x.type);
  if (StoreString(x, y)) return;
  // An element of a character array is read as a byte before any operand
  // can take it as a word.
  if (IsAddress(y) && y.type == charElemType) Deref(y);
  if (IsAddress(x) && x.type == charElemType) {
    if (OperandForm(y) == CharForm || (IsAddress(y) && y.type == charElemType)) StoreByte(x, y);
    else RUKS::Mark("incompatible assignement");
    return;
  }
  const G_Type* dx = x.type;
  const G_Type* dy = y.type;
  const auto structured = [](const G_Type* t) {
    return t->form == ArrayForm || t->form == RecordForm;
  };
  if (structured(dx) || structured(dy)) {
    // (An open array's length is not known here: it is never assigned whole.)
    if (dx == dy && !dx->open) StoreStruct(x, y, dx);
    else RUKS::Mark("incompatible assignement");
    return;
  }
  // (An element whose address a register holds counts as its element.)
  const int16_t fx = dx->form;
  const int16_t fy = dy->form;
  if ((fx < SFRForm && fy < SFRForm && ElemForm(x.type) == ElemForm(y.type)) ||
      (fx == SetForm && fy == SetForm) || (fx == CharForm && fy == CharForm)) {
    StoreVariable(x, y);
  } else if (fx == SFRForm && (fy == IntForm || fy == SetForm)) {
    StoreSfr(x, y);
  } else if ((fx == IntForm || fx == SetForm) && fy == SFRForm) {
    LoadSfr(x, y);
  } else {
    RUKS::Mark("incompatible assignement");
  }
}

// The FOR variable x, held in its register through the loop, goes back to
// memory; its register is given back.
void StoreLV(G_Item& x) {
  if (OpLevel == 0 || x.mode == ParReg || x.mode == VarParam) {
    // (A VAR parameter was stored through its address at every increment;
    // its slot holds the address and must keep it.)
    RetReg(x);
    return;
  }
  if (x.level == 0) {
    x.adr -= 2;
    Emit("mov", {SProcs::HexWord(RamStart + x.adr), R(x.reg)});
    RetReg(x);
  } else if (!SmallProc && !IsInt) {
    Emit("mov", {Frame(x.adr), R(x.reg)});
    RetReg(x);
  }
}

}  // namespace RUKG
