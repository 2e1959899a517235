// The run loop, the stop rules and the trace.
#include <algorithm>
#include <cinttypes>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"
#include "sim/periph/vcd.h"
#include "sim/profile.h"
#include "sim/run.h"
#include "sim/stats.h"

namespace c167sim {
namespace {

// Only the first address of an instruction is a key, so an address inside one, or in a program
// without source lines, gives null. The pointer leads into the program's own code list and lives
// no longer than that.
const Instr* InstrAt(const Machine& m, uint32_t addr) {
  auto it = m.prog->at.find(addr);
  return it == m.prog->at.end() ? nullptr : &m.prog->code[it->second];
}

// "R3", "RL2", an SFR name or the address, for one traced write.
std::string ChangeName(const Machine& m, const Change& ch) {
  uint32_t cp = Cp(m);
  char buf[32];
  // The sixteen word registers are the 32 bytes of memory from CP on. With CP at FC00h, a byte
  // written to FC05h has offset 5, odd, and is RH2. CP is read after the instruction has run, so
  // one that moves it has its writes named by the new bank.
  if (ch.addr >= cp && ch.addr < cp + 32) {
    uint32_t off = ch.addr - cp;
    if (ch.size == 2) std::snprintf(buf, sizeof buf, "R%u", off / 2);
    else std::snprintf(buf, sizeof buf, "R%c%u", (off & 1) ? 'H' : 'L', off / 2);
    return buf;
  }
  std::string n = SfrName(ch.addr & ~1u);
  // The lookup uses the even address, so a byte written to the odd half would wrongly bear the
  // whole register's name; it is shown by address.
  if (!n.empty() && (ch.size == 2 || !(ch.addr & 1))) return n;
  std::snprintf(buf, sizeof buf, "[%06Xh]", unsigned(ch.addr));
  return buf;
}

// The source text of the instruction at an address, or its mnemonic for
// code without source lines.
std::string TextAt(const Machine& m, uint32_t addr) {
  if (const Instr* in = InstrAt(m, addr)) return in->text;
  return KindName(m.dec[addr >> 1]);
}

void TraceLine(const Machine& m) {
  std::FILE* f = m.cfg.trace;
  std::string text = TextAt(m, m.at);
  for (char& c : text)
    if (c == '\t') c = ' ';
  std::fprintf(f, "%s %06Xh  %-28s", Where(m, m.at).c_str(), unsigned(m.at), text.c_str());
  for (const auto& ch : m.changes) {
    // Writes that change nothing are left out, but the same character sent twice through S0TBUF is
    // still two transmissions.
    if (ch.before == ch.after && (ch.addr & ~1u) != A_S0TBUF) continue;
    if (ch.size == 2) std::fprintf(f, " %s=%04X", ChangeName(m, ch).c_str(), unsigned(ch.after));
    else std::fprintf(f, " %s=%02X", ChangeName(m, ch).c_str(), unsigned(ch.after));
  }
  std::fputc('\n', f);
}

bool IsPrefix(uint8_t kind) { return kind == K_Atomic || kind == K_ExtR || kind == K_ExtI; }

// The step at which the next --irq request is due.
uint64_t NextIrqDue(const Machine& m) {
  uint64_t next = UINT64_MAX;
  // A count of 0 means no limit. With period 1000 and two requests fired, the next is due at step
  // 3000; with none left the result stays UINT64_MAX and limits nothing.
  for (const auto& s : m.cfg.irqs)
    if (!s.count || s.fired < s.count) next = std::min(next, (s.fired + 1) * s.period);
  return next;
}

}  // namespace

std::string Where(const Machine& m, uint32_t addr) {
  if (const Instr* in = InstrAt(m, addr)) return in->file + ":" + std::to_string(in->line);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%06Xh", unsigned(addr));
  return buf;
}

std::string Located(const Machine& m, uint32_t addr, const std::string& what) {
  return Where(m, addr) + ": " + what + " (" + TextAt(m, addr) + ")";
}

void Stop(Machine& m, int status, const std::string& message) {
  // The first stop wins: a later one in the same step must not replace its status and message.
  if (m.stopped) return;
  m.stopped = true;
  m.status = status;
  m.message = message;
  m.attention = true;
}

void Step(Machine& m) {
  if (m.stopped) return;
  CloseInterrupts(m);
  // Waiting and interrupt entries do not count here, so a program that only idles is ended by the
  // time limit below, if one is set.
  if (Executed(m) >= m.cfg.maxSteps) {
    Stop(m, 3, "stopped after " + std::to_string(Executed(m)) + " instructions (--max), at " +
                   Where(m, m.ip) + " (" + TextAt(m, m.ip) + ")");
    return;
  }
  if (m.cfg.maxCycles && m.cycles >= m.cfg.maxCycles) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "stopped after %.6f s of simulated time (--max-time), at ",
                  double(m.cycles) / double(m.cfg.clockHz));
    uint32_t at = m.idling ? m.at : m.ip;
    Stop(m, 3, buf + Where(m, at) + " (" + TextAt(m, at) + ")");
    return;
  }
  m.tracing = m.cfg.trace != nullptr || m.cfg.watching;
  // Set afresh in each step, before anything that may ask for care again; left set, it would keep
  // FastSteps from running.
  m.attention = m.tracing;
  m.changes.clear();
  m.reads.clear();
  TickIrqs(m);
  TickTimed(m);
  if (m.cfg.vcd) VcdSample(m);  // before a wait in this step moves the time on
  if (m.stopped) return;
  if (m.idling) {
    Wait(m, true);
    if (m.idling || m.stopped) return;
  }
  // Taken before the entry pushes and spends states, but after the wait, whose states do not
  // belong to the interrupt.
  uint16_t sp = Rd16(&m.mem[A_SP]);
  uint64_t start = m.cycles;
  if (Profiling()) ProfileRequests(m);
  // No interrupt is taken while an extension sequence is still counting down.
  if (m.extLeft == 0 && TakeInterrupt(m)) {
    ++m.steps;
    OpenInterruptAt(m, sp, start);
  } else if (!m.stopped) {
    uint8_t kind = ExecuteOne(m);
    // The prefix does not count itself: if it leaves extLeft at 2, the next two instructions bring
    // it to 0, and the second drops the overrides.
    if (!IsPrefix(kind) && m.extLeft > 0 && --m.extLeft == 0)
      m.extPage = m.extSeg = m.extReg = false;
    if (m.cfg.trace && kind != K_None) TraceLine(m);
  }
  if (m.trapBits && !m.stopped) EnterTrap(m);
  if (m.extLeft > 0 || m.trapBits) m.attention = true;
  if (m.cfg.vcd) VcdSample(m);
}

void FastSteps(Machine& m, uint64_t stepLimit) {
  if (m.attention) return;
  // Fast steps are instructions executed: as many as --max leaves.
  uint64_t done = Executed(m);
  // Without the comparison the unsigned difference would wrap once the limit is reached.
  uint64_t left = m.cfg.maxSteps > done ? m.cfg.maxSteps - done : 0;
  // The limit is in steps, which include waits and entries: with 1200 steps, 1000 of them
  // executed, and --max 5000, it is 1200 + 4000 = 5200.
  RunFast(m, std::min({m.steps + left, NextIrqDue(m), stepLimit}));
}

int Run(Machine& m) {
  // A profile sees every step: it goes without the fast runs.
  const bool profiling = Profiling();
  while (!m.stopped) {
    if (!profiling) FastSteps(m);
    if (m.stopped) break;
    Step(m);
    if (profiling) ProfileStep(m);
  }
  if (m.cfg.notes && m.resets > kNotesShown)
    std::fprintf(m.cfg.notes, "c167sim: ... and %" PRIu64 " more watchdog resets\n",
                 m.resets - kNotesShown);
  if (m.cfg.notes && m.traps > kNotesShown)
    std::fprintf(m.cfg.notes, "c167sim: ... and %" PRIu64 " more trap entries\n",
                 m.traps - kNotesShown);
  return m.status;
}

}  // namespace c167sim
