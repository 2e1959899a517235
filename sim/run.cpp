// The run loop, the stop rules and the trace.
#include <cinttypes>

#include "machine.h"
#include "sfr.h"

namespace c167sim {
namespace {

std::string Where(const Instr& in) { return in.file + ":" + std::to_string(in.line); }

// "R3", "RL2", an SFR name or the address, for one traced write.
std::string ChangeName(const Machine& m, const Change& ch) {
  uint32_t cp = Cp(m);
  char buf[32];
  if (ch.addr >= cp && ch.addr < cp + 32) {
    uint32_t off = ch.addr - cp;
    if (ch.size == 2) std::snprintf(buf, sizeof buf, "R%u", off / 2);
    else std::snprintf(buf, sizeof buf, "R%c%u", (off & 1) ? 'H' : 'L', off / 2);
    return buf;
  }
  std::string n = SfrName(ch.addr & ~1u);
  if (!n.empty() && (ch.size == 2 || !(ch.addr & 1))) return n;
  std::snprintf(buf, sizeof buf, "[%06Xh]", unsigned(ch.addr));
  return buf;
}

void TraceLine(const Machine& m, const Instr& in) {
  std::FILE* f = m.cfg.trace;
  std::string text = in.text;
  for (char& c : text)
    if (c == '\t') c = ' ';
  std::fprintf(f, "%s %06Xh  %-28s", Where(in).c_str(), unsigned(in.addr), text.c_str());
  for (const auto& ch : m.changes) {
    if (ch.before == ch.after && (ch.addr & ~1u) != A_S0TBUF) continue;
    if (ch.size == 2) std::fprintf(f, " %s=%04X", ChangeName(m, ch).c_str(), unsigned(ch.after));
    else std::fprintf(f, " %s=%02X", ChangeName(m, ch).c_str(), unsigned(ch.after));
  }
  std::fputc('\n', f);
}

bool IsPrefix(Op op) {
  return op == Op::Extp || op == Op::Extpr || op == Op::Exts || op == Op::Extr ||
         op == Op::Atomic;
}

}  // namespace

void Stop(Machine& m, int status, const std::string& message) {
  m.stopped = true;
  m.status = status;
  m.message = message;
}

void Trap(Machine& m, const Instr& in, const std::string& what) {
  Stop(m, 4, Where(in) + ": " + what + " (" + in.text + ")");
}

void Step(Machine& m) {
  if (m.stopped) return;
  if (m.steps >= m.cfg.maxSteps) {
    const Instr& at = m.prog->code[m.prog->at.at(m.ip)];
    Stop(m, 3, "stopped after " + std::to_string(m.steps) + " instructions (--max), at " +
                   Where(at) + " (" + at.text + ")");
    return;
  }
  TickIrqs(m);
  m.tracing = m.cfg.trace != nullptr;
  m.changes.clear();
  if (m.extLeft == 0 && TakeInterrupt(m)) {
    ++m.steps;
    return;
  }
  if (m.stopped) return;
  const Instr& in = m.prog->code[m.prog->at.at(m.ip)];
  Execute(m, in);
  ++m.steps;
  if (!IsPrefix(in.op) && m.extLeft > 0 && --m.extLeft == 0)
    m.extPage = m.extSeg = m.extReg = false;
  if (m.cfg.trace) TraceLine(m, in);
  if (m.stopped) return;
  if (!m.prog->at.count(m.ip)) {
    // Only a fall-through gets here (jumps check their target): the program
    // ran past its last instruction.
    Stop(m, 0, "");
    return;
  }
}

int Run(Machine& m) {
  while (!m.stopped) Step(m);
  return m.status;
}

}  // namespace c167sim
