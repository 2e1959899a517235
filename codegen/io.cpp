// Read, Write, WriteLn and Sleep on serial channel 0, and inline assembly.
#include "codegen/bank.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/labelname.h"
#include "codegen/ops.h"

namespace RUKG {

namespace {

// The received character, stored into the variable y. With DPP3 on another
// page than 3, S0RBUF needs the page override, which would move a memory
// operand of the same instruction to page 3 as well: the character then goes
// through a register.
void StoreReceived(G_Item& y) {
  const bool paged = DPP[3] != 3;
  auto viaRegister = [&](const std::string& target) {
    int16_t n;
    GetReg(n);
    Extp();
    Emit("mov", {R(n), "S0RBUF"});
    Emit("mov", {target, R(n)});
    FreeReg(n);
  };
  if (IsAddress(y)) {
    if (paged) {
      viaRegister(Ind(y.reg));
    } else {
      Emit("mov", {Ind(y.reg), "S0RBUF"});
    }
    RetReg(y);
  } else if (y.level == 0) {
    if (paged) viaRegister(GlobalAdr(y.adr));
    else Emit("mov", {GlobalAdr(y.adr), "S0RBUF"});
  } else if (y.level != curlev) {
    RUKS::Mark("level?");
  } else if (SmallProc) {
    if (y.mode == VarParam && paged) {
      viaRegister(Ind(y.reg));
    } else {
      Extp();
      Emit("mov", {y.mode == VarParam ? Ind(y.reg) : R(y.reg), "S0RBUF"});
    }
  } else {
    int16_t n;
    GetReg(n);
    if (y.mode == Var) {
      Extp();
      Emit("mov", {R(n), "S0RBUF"});
      Emit("mov", {Frame(y.adr), R(n)});
    } else if (paged) {
      Emit("mov", {R(n), Frame(y.adr)});
      viaRegister(Ind(n));
    } else {
      Emit("mov", {R(n), Frame(y.adr)});
      Emit("mov", {Ind(n), "S0RBUF"});
    }
    FreeReg(n);
  }
}

// The serial routines work in the bank they are called from (writestr in
// R1 and R2, writeval and writehex in R1 to R5, and MDL/MDH): no register
// of the write bank still holds the variable its cache entry names.
void SerialRoutineCalled() { Regs.fill(CacheKey{}); }

// Sends R1's low byte on serial channel 0 and waits until it has gone, as
// the serial routines send each of theirs.
void PutChar() {
  Extp();
  Emit("mov", {"S0TBUF", "R1"});
  const int32_t L = GetLabel();
  SetLabel(L);
  if (Watchdog) Emit("srvwdt");
  Extp();
  Emit("jnb", {"S0TIR", LabelName(L)});
  Extp();
  Emit("bclr", {"S0TIR"});
}

}  // namespace

// The standard procedure x (Read, WriteLn, Sleep) with its parameter y; y is given back.
void IOCall(const G_Item& x, G_Item& y) {
  switch (x.adr) {
    case 4:
      SProcs::Put_WriteLn();
      return;
    case 5:
      Emit("idle");
      return;
    case 1:
      if (y.type->form > IntForm && y.type->form != CharForm) RUKS::Mark("bad readparameter!");
      Put_Read();
      if (y.mode != Var && y.mode != VarParam && !InRegister(y)) {
        RUKS::Mark("read where to?");
        return;
      }
      Written(y);
      if (IsAddress(y) && y.type == charElemType) {
        // An element of a character array takes the received byte alone.
        G_Item v;
        v.mode = InReg;
        v.type = charType;
        int16_t n;
        GetReg(n);
        v.reg = n;
        Extp();
        Emit("mov", {R(n), "S0RBUF"});
        StoreByte(y, v);
        return;
      }
      StoreReceived(y);
      return;
    default:
      return;
  }
}

void Put_Read() {
  // Polls the receive flag; the label stands alone as the loop head.
  int32_t L = GetLabel();
  SetLabel(L);
  Emit("jnb", {"S0RIR", LabelName(L)});
  Emit("bclr", {"S0RIR"});
}

// A write statement opens: its parameters are evaluated in the spare bank.
void OpenWrite() {
  SProcs::Write_Used = true;
  SProcs::Start_SProc();
  // The parameters are evaluated in the spare bank: R1 to R15 are free, R0
  // receives the procedure's frame pointer when a frame slot is read.
  EnterBank(1, 15, 0, false);
}

// Writes x (a string, or a value in decimal or hex); x's register is given back.
void PutWrite(G_Item& x, int16_t hex) {
  Deref(x);
  SfrValue(x);
  if (x.mode == StrConst) {
    SProcs::Write_String(x.adr);
    SerialRoutineCalled();
    return;
  }
  // -lx1: a CHAR is sent as the character itself (":h" its code in hex).
  const bool character = hex == 0 && x.type != nullptr && x.type->form == CharForm;
  if (x.mode == Const) {
    Emit("mov", {"R1", Imm(x.adr)});
  } else if (InRegister(x) && IsReg(x.reg) && RegUsed[x.reg] > 0) {
    // A value computed in this bank.
    if (x.reg != 1) Emit("mov", {"R1", R(x.reg)});
    RetReg(x);
  } else if (x.level == 0) {
    Emit("mov", {"R1", GlobalAdr(x.adr)});
  } else if (SmallProc) {
    // The procedure's register R(reg) is a word of its bank, below CP.
    BankWord(1, 32 - 2 * x.reg);
    if (x.mode == VarParam) Emit("mov", {"R1", "[R1]"});
  } else {
    BankWord(0, 32);  // the procedure's frame pointer, its R0
    Emit("add", {"R0", Imm(x.adr)});
    Emit("mov", {"R1", "[R0]"});
    if (x.mode == VarParam) Emit("mov", {"R1", "[R1]"});
    FrameLost();
  }
  if (character) {
    PutChar();
    return;
  }
  Emit("call", {hex != 0 ? "writehex" : "writeval"});
  SerialRoutineCalled();
}

// The write statement ends (with a line end for WriteLn); the procedure's bank again.
void CloseWrite(bool ln) {
  if (ln) Emit("call", {"writeln"});
  SProcs::End_SProcs();
  LeaveBank(true);
}

// The VERBATIM lines, copied as they are.
void PutVerb() {
  BeginVerbatim();
  while (true) {
    std::string buf;
    char c = 0;
    bool more = true;
    while ((more = RUKS::ReadMod(c)) && c != '\r') {
      if (buf.size() < 255) buf += c;
    }
    if (buf.find("END_VERBATIM") != std::string::npos) break;
    VerbatimLine(buf);
    if (!more) break;  // the module file ended
  }
  EndVerbatim();
}

}  // namespace RUKG
