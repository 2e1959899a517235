// Label numbers, label references and label definitions.
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/labelname.h"
#include "codegen/ops.h"

namespace RUKG {

int32_t NextLab = 1;

namespace {

void PutLabelName(int32_t L) { AppendLabelName(RUKS::TAus.buf, L); }

}  // namespace

int32_t GetLabel() { return NextLab++; }

void SetLabel(int32_t L, const std::string& comment) {
  PutLabelName(L);
  if (!comment.empty()) RUKS::Put("\t\t\t; " + comment);
  RUKS::PutLn();
}

void NewLabel(int32_t L, const std::string& comment) {
  // Any jump may arrive here: no register is known to hold a variable.
  for (int32_t r = 0; r < 16; ++r) Overwritten(r);
  PutLabelName(L);
  RUKS::Put(":");
  if (!comment.empty()) RUKS::Put("\t\t\t\t\t; " + comment);
  RUKS::PutLn();
}

void SetProcLabel(const std::string& name, bool isInterrupt) {
  Line(name + ":");
  if (isInterrupt) {
    // The interrupted code's registers stay untouched: the handler works
    // in the bank above it.
    Ins("add", "CP, #32");
    Ins("nop");
  }
}

}  // namespace RUKG
