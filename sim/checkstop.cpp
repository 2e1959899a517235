// The stop of a failed run-time check (rukc -ck1): the program's stop
// routine loops on itself at the label rtcheck_stop, with R2 holding the
// address of the line it has sent. The run ends there with status 5 and
// that line as its message. (An image read from Intel HEX has no labels:
// the loop is then the end of an ordinary run.)
#include <string>

#include "sim/run.h"

namespace c167sim {

bool CheckStopAt(Machine& m) {
  if (m.prog == nullptr) return false;
  const auto it = m.prog->labels.find("RTCHECK_STOP");
  if (it == m.prog->labels.end() || it->second != m.at) return false;
  uint32_t p = Rd16(&m.mem[uint16_t(m.cp + 4)]);  // R2 of the current bank
  std::string text;
  while (text.size() < 200 && m.mem[p] >= 32 && m.mem[p] < 127) text += static_cast<char>(m.mem[p++]);
  Stop(m, 5, "run-time check failed: " + text);
  return true;
}

}  // namespace c167sim
