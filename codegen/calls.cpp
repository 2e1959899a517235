// Calls, parameters and returns. Every activation owns a register bank:
// the caller moves CP up by one bank before the actual parameters, so each
// one is written straight into the callee's bank or frame; the callee moves
// CP down again before it returns.
#include "codegen/bank.h"
#include "codegen/emit.h"

namespace RUKG {

namespace {

bool calleeSmall = false;

// The destination of the current parameter: R(15 - ParCount) of a small
// callee, the frame word R0 + 2 * ParCount of a normal one.
std::string Destination() {
  return calleeSmall ? R(15 - ParCount) : Disp(0, 2 * ParCount);
}

// Puts the text of a word into the destination (R2 carries it to a frame).
void Pass(const std::string& source) {
  if (calleeSmall) {
    Ins("mov", R(15 - ParCount), source);
  } else {
    Ins("mov", "R2", source);
    Ins("mov", Disp(0, 2 * ParCount), "R2");
  }
}

// The address of the caller's register variable (item value v) into R2:
// the caller's bank lies 32 bytes below CP.
void CallerRegisterAddress(int32_t value) {
  Extp();  // CP is read as a word of the SFR area, in page 3
  Ins("mov", "R2, CP");
  Ins("sub", "R2", Imm(value));
}

}  // namespace

void G_OpenProc(int16_t frameSize, bool small) {
  Ins("push", "R0");
  Ins("add", "CP, #32");
  Ins("nop");
  Ins("pop", "R0");
  if (!small) {
    Ins("mov", "R1, R0");
    Ins("sub", "R0", Imm(frameSize));
  }
  calleeSmall = small;
  // Parameters are evaluated in the callee's bank: R0 (small callee) or R1
  // (normal callee) holds the caller's frame pointer, R2 carries words, and
  // a small callee's parameter registers fill from R15 down.
  EnterBank(3, small ? 14 : 15, small ? 0 : 1, true);
}

namespace {

void PassParameter(G_Item& x, const G_Type* formalType, bool varFormal, bool callerSmall) {
  if (!varFormal && IsAddress(x)) Deref(x);
  if (Designated(x) != formalType) {
    RUKS::Mark("bad parameter type");
    return;
  }
  const bool address = IsAddress(x);
  if (x.mode == StrConst) {
    Pass(Imm("String" + std::to_string(x.adr)));
  } else if (x.mode == Const) {
    Pass(Imm(SProcs::HexWord(x.adr)));
  } else if (x.mode == Var && x.level == 0) {
    Pass(varFormal ? Imm(SProcs::HexWord(Near(int64_t{RamStart} + x.adr - 2))) : GlobalAdr(x.adr));
  } else if (x.mode == InReg && x.level == curlev && x.level != 0 && callerSmall &&
             x.reg > HomeLastReg && IsReg(x.reg) && RegUsed[x.reg] == 0 && !address) {
    // A register variable of a small caller: a word of the caller's bank.
    CallerRegisterAddress(x.adr);
    if (calleeSmall) {
      if (!varFormal) Extp();  // the caller's bank lies in internal RAM, page 3
      Ins("mov", R(15 - ParCount), varFormal ? "R2" : "[R2]");
    } else {
      if (!varFormal) {
        Extp();
        Ins("mov", "R2, [R2]");
      }
      Ins("mov", Disp(0, 2 * ParCount), "R2");
    }
  } else if (x.mode == Var && x.level == curlev && !callerSmall) {
    // A frame variable of a normal caller, reached through its frame pointer.
    if (calleeSmall) {
      if (varFormal) {
        Ins("mov", R(15 - ParCount), R(FrameBase()));
        Ins("add", R(15 - ParCount), Imm(x.adr));
      } else {
        Ins("mov", R(15 - ParCount), Frame(x.adr));
      }
    } else {
      Ins("mov", "R2, R1");
      Ins("add", "R2", Imm(x.adr));
      if (!varFormal) Ins("mov", "R2, [R2]");
      Ins("mov", Disp(0, 2 * ParCount), "R2");
    }
  } else if (x.mode == InReg && IsReg(x.reg) && (address == varFormal)) {
    // A value computed into a scratch register, or an element's address.
    Ins("mov", Destination(), R(x.reg));
    RetReg(x);
  } else {
    RUKS::Mark("parametertype?");
  }
}

}  // namespace

void G_Parameter(const G_Item& actual, const G_Type* formalType, int16_t formalClass,
                 bool callerSmall) {
  G_Item x = actual;
  PassParameter(x, formalType, formalClass == VarParam, callerSmall);
  // The next parameter's expression must leave this one's register alone.
  if (calleeSmall) LastReg = static_cast<int16_t>(13 - ParCount);
}

void Call(const G_Object* obj) { Ins("call", obj->name); }

void G_EndCall() {
  // The caller's registers survive the call in its own bank; a cached value
  // may not (the callee can change variables), so the cache is dropped.
  LeaveBank(false);
}

void Return(const std::string& name, bool isInterrupt) {
  for (int i = 1; i < 16; ++i) {
    if (RegUsed[i] != 0)
      RUKS::Console("RegUsed[" + std::to_string(i) + "] = " + std::to_string(RegUsed[i]));
    Regs[i] = -1;
    RegUsed[i] = 0;
  }
  Ins("sub", "CP, #32");
  Line(std::string("\t") + (isInterrupt ? "reti" : "ret") + "\t\t\t\t; " + name);
}

}  // namespace RUKG
