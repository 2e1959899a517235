// Counting where a run's states go, and the --stats report.
//
// An interrupt procedure runs from its acceptance (the entry's states
// included) to the end of its reti. The reti is seen as SP coming back to
// where it was before the entry: the run loop looks at the first careful
// step after it, and a reti always asks for one (it changes PSW). A nested
// interrupt lies inside the one it interrupted, so its states count once.
#include "sim/stats.h"

#include <cinttypes>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "chip/sfr.h"

namespace c167sim {

uint64_t Executed(const Machine& m) {
  return m.steps - m.counts.waitSteps - m.counts.irqEntries;
}

void OpenInterruptAt(Machine& m, uint16_t sp, uint64_t start) {
  ++m.counts.irqEntries;
  m.counts.open.push_back({sp, start});
}

void CloseInterrupts(Machine& m) {
  auto& open = m.counts.open;
  uint16_t sp = Rd16(&m.mem[A_SP]);
  while (!open.empty() && sp >= open.back().sp) {
    uint64_t start = open.back().start;
    open.pop_back();
    if (open.empty()) m.counts.irqCycles += m.cycles - start;
  }
}

uint64_t InterruptStates(const Machine& m) {
  const auto& open = m.counts.open;
  return m.counts.irqCycles + (open.empty() ? 0 : m.cycles - open.front().start);
}

std::optional<double> ParseSeconds(const std::string& s) {
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e9) return std::nullopt;
  return v;
}

uint64_t SecondsToStates(double seconds, uint32_t clockHz) {
  double states = std::ceil(seconds * double(clockHz));
  return states < 1 ? 1 : uint64_t(states);
}

// Instructions, states and time, and the bytes of the image: code (the
// instructions) and data (DB/DW/DS). A HEX image does not tell them apart.
void PrintStats(std::FILE* out, const Machine& m, const Program& p) {
  uint64_t code = 0;
  for (const auto& in : p.code) code += uint64_t(in.size);
  uint64_t all = p.data.size();
  double seconds = double(m.cycles) / double(m.cfg.clockHz);
  std::fprintf(out,
               "instructions: %" PRIu64 "\n"
               "states: %" PRIu64 " (%.6f s at %" PRIu64 " Hz)\n"
               "busy states: %" PRIu64 "\n"
               "waiting states: %" PRIu64 "\n"
               "interrupt entries: %" PRIu64 "\n"
               "interrupt states: %" PRIu64 "\n",
               Executed(m), m.cycles, seconds, uint64_t(m.cfg.clockHz),
               m.cycles - m.counts.waitCycles, m.counts.waitCycles, m.counts.irqEntries,
               InterruptStates(m));
  if (p.code.empty()) {
    std::fprintf(out, "image bytes: %" PRIu64 " (no source lines: code and data together)\n", all);
    return;
  }
  std::fprintf(out, "code bytes: %" PRIu64 "\ndata bytes: %" PRIu64 "\n", code,
               all > code ? all - code : 0);
}

}  // namespace c167sim
