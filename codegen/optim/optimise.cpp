// The passes over the held-back code, until none finds more to do.
#include "codegen/optim/lines.h"

namespace RUKG {

ModuleFacts Facts;

std::string Optimise(std::string_view text, ModuleFacts& f) {
  Facts = f;
  Code code = Parse(text);
  for (const CodeLine& l : code)
    if (l.kind == Fixed) Facts.asyncMemory = true;  // VERBATIM code may install a handler
  for (int round = 0; round < 8; ++round) {
    bool any = MergeWrites(code);
    any = MulConst(code) || any;
    any = Jumps(code) || any;
    any = Track(code, round >= 2) || any;
    any = IndexDisp(code) || any;
    any = OffsetDisp(code) || any;
    any = DeadStores(code) || any;
    any = ZeroCompares(code) || any;
    any = KnownTests(code) || any;
    any = DeadMoves(code) || any;
    any = Coalesce(code) || any;
    any = MemoryOps(code) || any;
    any = HoistConstants(code) || any;
    if (round == 0) any = RotateLoops(code) || any;
    if (round == 1) any = Promote(code) || any;
    if (round == 2 || round == 3) any = StrideOffsets(code) || any;
    if (!any && round >= 3) break;  // the passes of the first rounds run in any case
  }
  if (BitTests(code)) DeadMoves(code);  // copies only the bit's test read
  CarryTests(code);
  CounterCompares(code);
  f = Facts;
  return Render(code);
}

bool NameIn(std::string_view text, std::string_view name) {
  for (const std::string& n : Names(text))
    if (n == name) return true;
  return false;
}

}  // namespace RUKG
