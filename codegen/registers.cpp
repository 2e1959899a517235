// The register pool, the register cache, and Load: items (variables,
// constants, SFRs, elements) brought into registers.
#include <cassert>

#include "codegen/bank.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/ops.h"

namespace RUKG {

// r := a free register of the pool, now taken.
void GetReg(int16_t& r) {
  r = NextReg;
  if (OpLevel > 1) {
    // Prefer a register that holds no cached value, so that the cache keeps
    // its entries longer.
    while (r <= LastReg && (RegUsed[r] > 0 || !Regs[r].Empty())) ++r;
    if (r > LastReg) r = NextReg;
  }
  while (r <= LastReg && RegUsed[r] > 0) ++r;
  if (r > LastReg) {
    RUKS::Mark("too many registers used!");
    // Keep the number a register name, so that later lines stay well formed.
    if (r > 15) r = 15;
    return;
  }
  ++RegUsed[r];
  Overwritten(r);  // whatever the caller puts there, the old value is gone
}

// Gives back r.
void FreeReg(int32_t r) {
  if (IsReg(r) && RegUsed[r] > 0) --RegUsed[r];
}

void Overwritten(int32_t r) {
  // Only procedure variables are looked up in the cache, so only their
  // entries can lead to a wrong reuse.
  if (IsReg(r) && Regs[r].InProcedure()) Regs[r] = CacheKey{};
}

// No register holds the variable key any more.
void ForgetKey(const CacheKey& key) {
  for (int32_t r = NextReg; r <= LastReg; ++r)
    if (IsReg(r) && Regs[r] == key) Regs[r] = CacheKey{};
}

// No register holds a procedure variable any more.
void ForgetProcedureValues() {
  for (int32_t r = 0; r < 16; ++r) Overwritten(r);
}

// x has a new value: the registers that held its old one do not any more.
void Written(const G_Item& x) {
  if (IsAddress(x)) ForgetProcedureValues();
  else if (x.level != 0) ForgetKey(Key(x));
}

// x's register is given back; x names its variable again.
void RetReg(G_Item& x) {
  if (!IsReg(x.reg) || x.reg > LastReg || !(x.reg > 0 || IsInt)) return;
  --RegUsed[x.reg];
  if (InRegister(x)) {
    x.mode = Var;
    x.reg = 16;
  } else if (x.mode == ParReg) {
    // The item names the parameter again: its slot or its own register.
    x.mode = VarParam;
    x.reg = SmallProc ? ProcReg(x.adr) : 0;
  }
}

RegCounts TakenRegs() { return RegUsed; }

// The statement gave back every register it took.
void CheckRegs([[maybe_unused]] const RegCounts& before) {
  assert(RUKS::error || RegUsed == before);
}

// v must fit in a word.
void TestRange(int32_t v) {
  if (v < 0 || v > 0xFFFF) RUKS::Mark("value out of range");
}

// x := its value in a register (a cached one where a register holds it already).
void Load(G_Item& x) {
  int16_t r;
  switch (x.mode) {
    case Const:
      TestRange(x.adr);
      GetReg(r);
      Emit("mov", {R(r), Imm(x.adr)});
      x.mode = InReg;
      x.reg = r;
      Regs[r] = CacheKey{};
      return;
    case VarParam:
      if (Foreign && SmallProc && x.reg > HomeLastReg) {
        const int32_t own = x.reg;
        Fetch(x);
        if (x.reg != own) x.mode = ParReg;
      } else if (SmallProc && x.reg == ProcReg(x.adr)) {
        // The parameter's own register holds the variable's address.
        GetReg(r);
        Emit("mov", {R(r), Ind(x.reg)});
        x.mode = ParReg;
        x.reg = r;
        Regs[r] = Key(x);
      } else if (!SmallProc && x.reg == 0) {
        GetReg(r);
        Emit("mov", {R(r), Frame(x.adr)});
        Emit("mov", {R(r), Ind(r)});
        x.mode = ParReg;
        x.reg = r;
        Regs[r] = Key(x);
      }
      return;
    case InReg:
    case RegI:
    case ParReg:
      return;
    default:
      break;
  }
  x.reg = 16;
  if (OpLevel > 0 && x.level != 0) {
    CacheKey key = Key(x);
    for (int32_t c = NextReg; c <= 15; ++c) {
      if (IsReg(c) && Regs[c] == key) {
        x.reg = c;
        x.mode = InReg;
        Settle(x);
        ++RegUsed[c];
        return;
      }
    }
  }
  if (x.mode != Var) return;
  if (x.level == 0) {
    GetReg(r);
    Emit("mov", {R(r), GlobalAdr(x.adr)});
    x.reg = r;
    x.mode = InReg;
    Settle(x);
    Regs[r] = Key(x);
  } else if (x.level != curlev) {
    RUKS::Mark("level!");
  } else if (!SmallProc) {
    GetReg(r);
    Emit("mov", {R(r), Frame(x.adr)});
    x.reg = r;
    x.mode = InReg;
    Settle(x);
    Regs[r] = Key(x);
  }
}

// The prefix the next access to s needs; s's name loses its "e".
void SfrPrefix(G_Item& s, bool pageToo) {
  if (!s.sfrName.empty() && s.sfrName[0] == 'e') {
    s.sfrName.erase(0, 1);
    if (DPP[3] == 3) Emit("extr", {"#1"});
    else Emit("extpr", {"#3", "#1"});
  } else if (pageToo) {
    Extp();
  }
}

// The extended-SFR prefix of s, if any; s's name loses its "e".
void EsfrOnly(G_Item& s) {
  if (!s.sfrName.empty() && s.sfrName[0] == 'e') {
    s.sfrName.erase(0, 1);
    Emit("extr", {"#1"});
  }
}

// An SFR x := its value in a scratch register.
void SfrValue(G_Item& x) {
  if (x.mode != SfrReg) return;
  int16_t r;
  GetReg(r);
  SfrPrefix(x, true);
  Emit("mov", {R(r), x.sfrName});
  x.mode = InReg;
  x.reg = r;
  x.type = intType;
}

// y as a source operand.
std::string Operand(const G_Item& y) {
  switch (y.mode) {
    case Const: return Imm(y.adr);
    case InReg:
    case ParReg: return R(y.reg);
    case RegI: return Ind(y.reg);
    // A variable or parameter of another level has been reported; its
    // register number keeps the line well formed.
    case Var: return y.level == 0 ? GlobalAdr(y.adr) : R(y.reg);
    // A register procedure's VAR parameter: its own register holds the
    // address.
    case VarParam: return SmallProc && y.reg == ProcReg(y.adr) ? Ind(y.reg) : R(y.reg);
    default: return std::string();
  }
}

// x := a value that code here can use (an element through its address: its value).
void Deref(G_Item& x) {
  Fetch(x);
  // A whole array or record reached through its address has no value that
  // a register can hold: it stays an address, which operators and
  // comparisons refuse by its form.
  if (!IsAddress(x) || x.type->form == ArrayForm || x.type->form == RecordForm) return;
  if (x.type == charElemType) {
    DerefByte(x);
    return;
  }
  Emit("mov", {R(x.reg), Ind(x.reg)});
  x.mode = InReg;
  Settle(x);
}

// x := its value in a scratch register of its own.
void Own(G_Item& x) {
  if (!InRegister(x)) Load(x);
  if (!IsReg(x.reg)) return;
  if (x.reg > LastReg || x.reg < NextReg || RegUsed[x.reg] > 1) CopyToScratch(x);
  // A VAR parameter's value register is a scratch register too.
  if (x.mode != RegI) {
    x.mode = InReg;
    Settle(x);
  }
}

// x := its value (or address) copied to a new scratch register.
void CopyToScratch(G_Item& x) {
  int16_t c;
  GetReg(c);
  Emit("mov", {R(c), R(x.reg)});
  const bool address = IsAddress(x);
  RetReg(x);
  x.mode = address ? RegI : InReg;
  x.reg = c;
}

}  // namespace RUKG
