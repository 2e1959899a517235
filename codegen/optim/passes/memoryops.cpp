// A word taken into a register, changed there and stored back:
//   mov Rt, mem / op Rt, y / mov mem, Rt   ->   op mem, y
// (through Rt for a constant y), where nothing reads Rt behind.
#include <map>
#include <string>

#include "codegen/optim/lines.h"

namespace RUKG {

bool MemoryOps(Code& code) {
  const LabelMap& at = LabelAt(code);
  bool any = false;
  for (size_t i = 0; i < code.size(); ++i) {
    CodeLine& A = code[i];
    if (A.gone || A.kind != Ins || A.frozen || A.mn != "mov" || A.ops.size() != 2) continue;
    const int rt = RegOf(A.ops[0]);
    const Operand x = A.ops[1];  // a copy: A is rewritten below
    // A word with an address or an SFR's name (the chip's mem operand).
    if (rt < 0 || RegOf(x) >= 0 || IsImm(x) || IsPointer(x) || x == "CP" || x == "SP" ||
        x == "PSW" || x == "MDL" || x == "MDH")
      continue;
    const size_t j = NextReal(code, i + 1);
    if (j >= code.size()) continue;
    const size_t k = NextReal(code, j + 1);
    if (k >= code.size()) continue;
    CodeLine& B = code[j];
    CodeLine& C = code[k];
    if (B.kind != Ins || B.frozen || B.ops.size() != 2 || B.ops[0] != A.ops[0] ||
        !(B.mn == "add" || B.mn == "sub" || B.mn == "and" || B.mn == "or" || B.mn == "xor"))
      continue;
    if (C.kind != Ins || C.frozen || C.mn != "mov" || C.ops.size() != 2 || C.ops[0] != x || C.ops[1] != A.ops[0])
      continue;
    const Operand y = B.ops[1];
    const int ry = RegOf(y);
    if ((ry < 0 && !IsImm(y)) || ry == rt || !RegDeadOnPaths(code, k, rt, at)) continue;
    if (ry >= 0) {
      // op mem, reg: one instruction reads, changes and writes the word.
      A.gone = true;
      C.gone = true;
      SetIns(B, B.mn, {x, y});
    } else {
      // The constant in the scratch register, then op mem, reg.
      SetIns(A, "mov", {A.ops[0], y});
      SetIns(B, B.mn, {x, A.ops[0]});
      C.gone = true;
    }
    any = true;
  }
  return any;
}

}  // namespace RUKG
