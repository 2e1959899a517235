// Label numbers, label references and label definitions.
#include "codegen/bank.h"
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/labelname.h"
#include "codegen/ops.h"

namespace RUKG {

int32_t NextLab = 1;

int32_t GetLabel() { return NextLab++; }

void SetLabel(int32_t L) { LabelLine(LabelName(L)); }

void NewLabel(int32_t L, const std::string& comment) {
  // Any jump may arrive here: no register is known to hold a variable.
  for (int32_t r = 0; r < 16; ++r) Overwritten(r);
  // -lx1 puts labels inside a write statement's bank (a BOOLEAN value),
  // where R0 is fetched on first use: it may have been on one path only.
  // (A call's bank holds the caller's frame pointer in R1 from its start,
  // unless the call is nested in another bank: then it is fetched too.)
  if (RUKS::LangLevel > 0 && (FrameReg == 0 || BankDepth() > 1)) FrameLost();
  std::string rest(1, ':');
  if (!comment.empty()) {
    rest += "\t\t\t\t\t; ";
    rest += comment;
  }
  LabelLine(LabelName(L), rest);
}

// The procedure's label (and an interrupt procedure's bank switch).
void SetProcLabel(const std::string& name, bool isInterrupt) {
  LabelLine(name, ":");
  if (isInterrupt) {
    // The interrupted code's registers stay untouched: the handler works
    // in the bank above it.
    Emit("add", {"CP", "#32"});
    Emit("nop");
  }
}

}  // namespace RUKG
