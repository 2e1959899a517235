// Consecutive output statements share one bank switch and one time with
// interrupts disabled.
#include <string>
#include <string_view>

#include "codegen/optim/lines.h"

namespace RUKG {

namespace {

bool Is(const CodeLine& l, std::string_view mn, std::string_view ops) {
  if (l.kind != Ins || l.frozen || l.gone || l.mn != mn) return false;
  std::string joined;
  for (size_t k = 0; k < l.ops.size(); ++k) joined += (k ? ", " : "") + l.ops[k].text;
  return joined == ops;
}

// Deletes the three lines at a, b, c.
void Drop(Code& code, size_t a, size_t b, size_t c) { code[a].gone = code[b].gone = code[c].gone = true; }

}  // namespace

bool MergeWrites(Code& code) {
  bool any = false;
  for (size_t a = NextReal(code, 0); a < code.size(); a = NextReal(code, a + 1)) {
    size_t b = NextReal(code, a + 1);
    size_t c = b < code.size() ? NextReal(code, b + 1) : code.size();
    if (c >= code.size()) break;
    // Interrupts stay disabled from one output statement to the next; the
    // PSW saved by the first is restored by the last.
    if (Is(code[a], "pop", "PSW") && Is(code[b], "push", "PSW") && Is(code[c], "bclr", "IEN")) {
      Drop(code, a, b, c);
      any = true;
      continue;
    }
    // The write bank is left and entered again: stay in it.
    if (Is(code[a], "sub", "CP, #32") && Is(code[b], "add", "CP, #32") && Is(code[c], "nop", "")) {
      Drop(code, a, b, c);
      any = true;
    }
  }
  return any;
}

}  // namespace RUKG
