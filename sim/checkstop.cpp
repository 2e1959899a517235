// The stop of a failed run-time check (rukc -ck1): the program's stop
// routine loops on itself at the label rtcheck_stop, with R2 holding the
// address of the line it has sent. The run ends there with status 5 and
// that line as its message. (An image read from Intel HEX has no labels:
// the loop is then the end of an ordinary run.) The stop is placed at the
// failed check itself, so that a stop report with debug information names
// the check's procedure and the calls that led there.
#include <string>

#include "sim/run.h"

namespace c167sim {

namespace {

// The check that jumped to the report loading R2 with the text's address.
uint32_t CheckSite(const Machine& m, uint32_t text) {
  uint32_t report = 0;
  bool found = false;
  for (const Instr& in : m.prog->code) {
    if (in.op == Op::Mov && in.ops.size() == 2 && in.ops[0].kind == OpKind::Gpr && in.ops[0].reg == 2 &&
        in.ops[1].kind == OpKind::Imm && static_cast<uint32_t>(in.ops[1].value & 0xFFFF) == text) {
      report = in.addr;
      found = true;
      break;
    }
  }
  if (!found) return m.at;
  for (const Instr& in : m.prog->code)
    if ((in.op == Op::Jmp || in.op == Op::Jmpr || in.op == Op::Jmpa) && !in.ops.empty() &&
        in.ops.back().kind == OpKind::Label && in.ops.back().addr == report)
      return in.addr;
  return m.at;
}

}  // namespace

bool CheckStopAt(Machine& m) {
  if (m.prog == nullptr) return false;
  const auto it = m.prog->labels.find("RTCHECK_STOP");
  if (it == m.prog->labels.end() || it->second != m.at) return false;
  const uint32_t start = Rd16(&m.mem[uint16_t(m.cp + 4)]);  // R2 of the current bank
  std::string text;
  for (uint32_t p = start; text.size() < 200 && m.mem[p] >= 32 && m.mem[p] < 127; ++p)
    text += static_cast<char>(m.mem[p]);
  m.at = CheckSite(m, start);
  Stop(m, 5, "run-time check failed: " + text);
  return true;
}

}  // namespace c167sim
