// -lx1: a condition as a BOOLEAN value. A relation, "&" and OR leave their
// outcome in the flags (LastOp names the relation); where a value is
// needed (an assignment, a parameter, Write, "=" and "#", "~") it becomes
// 1 or 0 in a register.
#include "codegen/emit.h"
#include "codegen/internal.h"
#include "codegen/ops.h"

namespace RUKG {

// x, a condition, becomes the BOOLEAN x in a register. The flags are those
// of the last mov, so the relation that tests x afterwards is "# 0".
void CondValue(G_Item& x) {
  if (x.mode != CondJump) return;
  Release(x);
  const int32_t L1 = GetLabel();
  const int32_t L2 = GetLabel();
  int16_t r;
  // The jump tests the flags first: mov changes Z and N.
  CJump(L1);
  GetReg(r);
  Emit("mov", {R(r), "#1"});
  BJump(L2);
  NewLabel(L1, " false");
  Emit("mov", {R(r), "#0"});
  NewLabel(L2, " BOOLEAN value");
  LastOp = RUKS::neq;
  x.mode = InReg;
  x.reg = r;
  x.type = boolType;
}

}  // namespace RUKG
