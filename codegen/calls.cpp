// Calls, parameters and returns, and a procedure's own context from its
// heading to its return. Every activation owns a register bank:
// the caller moves CP up by one bank before the actual parameters, so each
// one is written straight into the callee's bank or frame; the callee moves
// CP down again before it returns.
#include <algorithm>
#include <cassert>
#include <vector>

#include "codegen/bank.h"
#include "codegen/checks.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/frame.h"
#include "codegen/ops.h"

namespace RUKG {

namespace {

bool calleeSmall = false;
int16_t ParCount = 0;     // actual parameters passed so far

// Copy slots. A VAR parameter is a 16-bit address, which reaches memory
// through the DPP of its top two bits. While DPP3 maps a page of the RAM
// range, no such address reaches the register banks in page 3, so a small
// caller's register variable cannot be passed by its address. The caller
// then reserves a word per VAR formal just below its software stack pointer,
// copies the variable there, passes the word's address and copies the word
// back after the call. One slot per variable keeps two VAR formals given
// the same variable aliased. Nothing but the caller names its register
// variables, so the copies hold the variable for the whole call. A small
// procedure has at most eight register variables: the slots never run out.
constexpr int kMaxSlots = 16;
int16_t slotCount = 0;                  // words reserved for this call
std::array<int32_t, kMaxSlots> slotReg;  // caller register held in slot j (-1: free)
int32_t slotBase = 0;                   // callee-bank register holding the first slot's address

// A call whose actual parameters hold a function call is open while that
// call is compiled: its state waits here.
struct OpenCall {
  bool forHead;  // the call is in a FOR header
  bool calleeSmall;
  int16_t parCount, slotCount;
  std::array<int32_t, kMaxSlots> slotReg;
  int32_t slotBase;
};
std::vector<OpenCall> outerCalls;

// The destination of the current parameter: R(15 - ParCount) of a small
// callee, the frame word R0 + 2 * ParCount of a normal one.
std::string Destination() {
  return calleeSmall ? R(15 - ParCount) : Disp(0, 2 * ParCount);
}

// Puts the text of a word into the destination (R2 carries it to a frame).
void Pass(const std::string& source) {
  if (calleeSmall) {
    Emit("mov", {R(15 - ParCount), source});
  } else {
    Emit("mov", {"R2", source});
    Emit("mov", {Disp(0, 2 * ParCount), "R2"});
  }
}

}  // namespace

// A call opens: the callee's bank (and frame) receive the actual parameters from here on.
void G_OpenProc(int16_t frameSize, bool small, bool callerSmall, int16_t varFormals) {
  outerCalls.push_back(OpenCall{SuspendForHead(), calleeSmall, ParCount, slotCount, slotReg, slotBase});
  // From a write statement's bank R0 must hold the software stack pointer,
  // which is fetched there like the frame pointer (the two are one).
  const bool nested = Foreign;
  if (nested && FrameReg == 0) FrameBase();
  if (RunChecks) CheckBankRoom();
  Emit("push", {"R0"});
  Emit("add", {"CP", "#32"});
  Emit("nop");
  Emit("pop", {"R0"});
  slotCount = 0;
  slotReg.fill(-1);
  ParCount = 0;
  if (callerSmall && DPP[3] != 3 && varFormals > 0) {
    slotCount = static_cast<int16_t>(std::min<int>(varFormals, kMaxSlots));
    Emit("sub", {"R0", Imm(2 * slotCount)});
  }
  slotBase = small ? 0 : 1;
  if (!small) {
    Emit("mov", {"R1", "R0"});
    Emit("sub", {"R0", Imm(frameSize)});
  }
  calleeSmall = small;
  // Parameters are evaluated in the callee's bank: R0 (small callee) or R1
  // (normal callee) holds the caller's frame pointer, R2 carries words, and
  // a small callee's parameter registers fill from R15 down.
  // From a bank above the procedure's own (a function call nested in a
  // write statement or in actual parameters), the procedure's frame pointer
  // is fetched from its bank when a frame item is first used, into R1 (a
  // small callee's R0 is its stack pointer).
  if (nested) EnterBank(3, small ? 14 : 15, 1, false);
  else EnterBank(3, small ? 14 : 15, small ? 0 : 1, true);
}

namespace {

// The slot that holds the caller's register r during this call, filled
// with the register's value when it is first used; -1 when there is none.
int32_t CopySlot(int32_t r, int32_t value) {
  for (int32_t j = 0; j < slotCount; ++j) {
    if (slotReg[j] == r) return j;
    if (slotReg[j] != -1) continue;
    slotReg[j] = r;
    BankWord(2, value);
    Emit("mov", {Disp(slotBase, 2 * j), "R2"});
    return j;
  }
  return -1;
}

// The actual parameter x (its value, or its address for a VAR formal) goes to
// its place in the callee; x's register is given back.
void PassParameter(G_Item& x, const G_Type* formalType, bool varFormal, bool callerSmall) {
  if (!varFormal && IsAddress(x)) Deref(x);
  CharToString(x, formalType);
  if (x.type != formalType) {
    RUKS::Mark("bad parameter type");
    return;
  }
  const bool address = IsAddress(x);
  if (varFormal && (x.mode == Const || x.mode == StrConst)) {
    // A VAR formal takes a variable's address; a constant has none.
    RUKS::Mark("parametertype?");
  } else if (x.mode == StrConst) {
    Pass(Imm("String" + std::to_string(x.adr)));
  } else if (x.mode == Const) {
    Pass(Imm(SProcs::HexWord(x.adr)));
  } else if (x.mode == Var && x.level == 0) {
    // (An array or record is passed by the address of its first word.)
    Pass(varFormal ? Imm(SProcs::HexWord(Near(int64_t{RamStart} + x.adr - x.type->size))) : GlobalAdr(x.adr));
  } else if (InRegister(x) && x.level == curlev && x.level != 0 && callerSmall &&
             x.reg > HomeLastReg && IsReg(x.reg) && RegUsed[x.reg] == 0 && !address) {
    // A register variable of a small caller: a word of the caller's bank,
    // which lies 32 bytes below CP (item value v: the word at CP - v).
    const int32_t slot = varFormal ? CopySlot(x.reg, x.adr) : -1;
    if (slot >= 0) {
      Emit("mov", {"R2", R(slotBase)});
      if (slot > 0) Emit("add", {"R2", Imm(2 * slot)});
      if (calleeSmall) Emit("mov", {R(15 - ParCount), "R2"});
      else Emit("mov", {Disp(0, 2 * ParCount), "R2"});
      return;
    }
    if (calleeSmall) {
      BankAddress(2, x.adr);
      if (!varFormal) Extp();  // the caller's bank lies in internal RAM, page 3
      Emit("mov", {R(15 - ParCount), varFormal ? "R2" : "[R2]"});
    } else {
      if (varFormal) BankAddress(2, x.adr);
      else BankWord(2, x.adr);
      Emit("mov", {Disp(0, 2 * ParCount), "R2"});
    }
  } else if (x.mode == Var && x.level == curlev && !callerSmall) {
    // A frame variable of a normal caller, reached through its frame pointer
    // (an array or record by the offset of its first word).
    const int32_t first = x.adr - x.type->size + 2;
    if (calleeSmall) {
      if (varFormal) {
        Emit("mov", {R(15 - ParCount), R(FrameBase())});
        Emit("add", {R(15 - ParCount), Imm(first)});
      } else {
        Emit("mov", {R(15 - ParCount), Frame(x.adr)});
      }
    } else {
      Emit("mov", {"R2", R(FrameBase())});
      Emit("add", {"R2", Imm(varFormal ? first : x.adr)});
      if (!varFormal) Emit("mov", {"R2", "[R2]"});
      Emit("mov", {Disp(0, 2 * ParCount), "R2"});
    }
  } else if (InRegister(x) && IsReg(x.reg) && (address == varFormal)) {
    // A value computed into a scratch register, or an element's address.
    Emit("mov", {Destination(), R(x.reg)});
    RetReg(x);
  } else {
    RUKS::Mark("parametertype?");
  }
}

}  // namespace

namespace {

// The next parameter word is taken.
void NextParameter() {
  // The next parameter's expression must leave this one's register alone.
  if (calleeSmall) LastReg = static_cast<int16_t>(13 - ParCount);
  ++ParCount;
}

// -lx1: an open array formal takes two words, the address of an array of
// its element type and the array's length (a constant, or the length word
// of the caller's own open array parameter).
void OpenParameter(G_Item& x, const G_Type* formalType, bool callerSmall) {
  G_Item len;
  if (x.type == nullptr || x.type->form != ArrayForm || x.type->base != formalType->base) {
    RUKS::Mark("bad parameter type");
    Release(x);
  } else {
    if (x.openLen >= 0) {
      int16_t t;
      GetReg(t);
      ParamWord(t, x.openLen, x.openLen);
      len.mode = InReg;
      len.reg = t;
      len.type = intType;
    } else {
      MakeConstItem(len, intType, x.type->len);
    }
    PassParameter(x, x.type, true, callerSmall);
  }
  NextParameter();
  if (len.type == intType) PassParameter(len, intType, false, callerSmall);
  NextParameter();
}

}  // namespace

void G_Parameter(const G_Item& actual, const G_Type* formalType, int16_t formalClass,
                 bool callerSmall) {
  G_Item x = actual;
  if (formalType != nullptr && formalType->open) {
    OpenParameter(x, formalType, callerSmall);
    return;
  }
  PassParameter(x, formalType, formalClass == VarParam, callerSmall);
  NextParameter();
}

// No call is open.
void ResetCalls() {
  calleeSmall = false;
  ParCount = 0;
  slotCount = 0;
  outerCalls.clear();
}

void Call(const G_Object* obj) { Emit("call", {obj->name}); }

void G_EndCall() {
  // The caller's registers survive the call in its own bank; a cached value
  // may not (the callee can change variables), so the cache is dropped.
  LeaveBank(false);
  // Back in the caller's bank, whose R0 is still its software stack
  // pointer: the slots lie just below it.
  if (BankDepth() == 0) {
    for (int32_t j = 0; j < slotCount && slotReg[j] != -1; ++j)
      Emit("mov", {R(slotReg[j]), Disp(0, 2 * (j - slotCount))});
  } else {
    // Back in a bank above the procedure's: its registers are words of its bank.
    int16_t a = 0, v = 0;
    if (slotCount > 0 && slotReg[0] != -1) {
      GetReg(a);
      GetReg(v);
    }
    for (int32_t j = 0; j < slotCount && slotReg[j] != -1; ++j) {
      Emit("mov", {R(v), Disp(0, 2 * (j - slotCount))});
      BankAddress(a, 32 - 2 * slotReg[j]);
      Extp();
      Emit("mov", {Ind(a), R(v)});
    }
    if (slotCount > 0 && slotReg[0] != -1) {
      FreeReg(v);
      FreeReg(a);
    }
  }
  const OpenCall outer = outerCalls.back();
  outerCalls.pop_back();
  calleeSmall = outer.calleeSmall;
  ParCount = outer.parCount;
  slotCount = outer.slotCount;
  slotReg = outer.slotReg;
  slotBase = outer.slotBase;
  ResumeForHead(outer.forHead);
}

namespace {

// The procedure's end: every register given back, the bank left.
void Return(const std::string& name, bool isInterrupt) {
  [[maybe_unused]] bool leak = false;
  for (int i = 1; i < 16; ++i) {
    if (RegUsed[i] != 0) {
      RUKS::Console("RegUsed[" + std::to_string(i) + "] = " + std::to_string(RegUsed[i]));
      leak = true;
    }
    Regs[i] = CacheKey{};
    RegUsed[i] = 0;
  }
  assert(RUKS::error || !leak);
  Emit("sub", {"CP", "#32"});
  Emit(isInterrupt ? "reti" : "ret", {}, {name, 4});
}

}  // namespace

// Items are now those of the procedure declared (its register pool, its kind).
G_ProcOuter G_BeginProc(bool small, bool isr) {
  const G_ProcOuter outer{NextReg, LastReg, SmallProc, IsInt};
  SmallProc = small;
  if (isr) {
    // An interrupt procedure works in the bank above the interrupted code:
    // every register of it is its own, R0 too.
    IsInt = true;
    SmallProc = true;
    NextReg = 0;
  } else {
    NextReg = 1;
  }
  LastReg = 15;
  return outer;
}

// The body's label; the registers left to expressions.
void G_ProcBody(const std::string& name, bool isr, int32_t total) {
  IsInt = isr;  // a nested declaration leaves it as it found it
  SetProcLabel(name, IsInt);
  if (SmallProc) {
    // Parameters and locals take the registers from R15 down.
    if (total <= 16) LastReg = static_cast<int16_t>(15 - total / 2);
    else RUKS::Mark(IsInt ? "too many variables for interrupt" : "too many variables for procedure");
  } else {
    NextReg = 2;
  }
}

// The return; the enclosing code's items and pool again.
void G_EndProc(const G_ProcOuter& outer, const std::string& name) {
  NextReg = outer.next;
  LastReg = outer.last;
  SmallProc = outer.small;
  Return(name, IsInt);
  IsInt = outer.isInt;
}

}  // namespace RUKG
