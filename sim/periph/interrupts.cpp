// The interrupt system, hardware traps and the system stack.
//
// Interrupts: a source requests by setting xxIR in its control register
// (bit 7); it is accepted when xxIE (bit 6) is set, PSW.IEN is set and its
// level ILVL (bits 5..2) is above the CPU level (PSW bits 15..12). Of several,
// the highest ILVL, then the highest group level GLVL (bits 1..0) wins.
#include <cinttypes>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"
#include "sim/debuginfo.h"
#include "sim/run.h"

namespace c167sim {
namespace {

constexpr uint16_t IC_IR = 0x80, IC_IE = 0x40;

int Level(uint16_t ic) { return (ic >> 2) & 0xF; }

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%Xh", unsigned(v));
  return buf;
}

// The vector of the most urgent trap in a TFR mask: class A before class B.
uint32_t TrapVector(uint16_t bits) {
  if (bits & TFR_STKOF) return 0x10;
  if (bits & TFR_STKUF) return 0x18;
  return 0x28;
}

}  // namespace

bool IcAcceptable(const Machine& m, uint16_t ic) {
  return (Psw(m) & F_IEN) && (ic & IC_IE) && Level(ic) > (Psw(m) >> 12);
}

void Raise(Machine& m, uint16_t tfrBit, const std::string& why) {
  if (!m.trapBits) m.trapWhy = why;
  m.trapBits |= tfrBit;
  m.attention = true;
}

void CheckStackOverflow(Machine& m) {
  if (Rd16(&m.mem[A_SP]) < Rd16(&m.mem[A_STKOV])) Raise(m, TFR_STKOF, "stack overflow (SP below STKOV)");
}

void CheckStackUnderflow(Machine& m) {
  if (Rd16(&m.mem[A_SP]) > Rd16(&m.mem[A_STKUN])) Raise(m, TFR_STKUF, "stack underflow (SP above STKUN)");
}

void Push(Machine& m, uint16_t v) {
  uint16_t sp = uint16_t(Rd16(&m.mem[A_SP]) - 2);
  WriteWord(m, A_SP, sp);
  WriteWord(m, sp, v);
  CheckStackOverflow(m);
}

uint16_t Pop(Machine& m) {
  uint16_t sp = Rd16(&m.mem[A_SP]);
  uint16_t v = ReadWord(m, sp);
  WriteWord(m, A_SP, uint16_t(sp + 2));
  CheckStackUnderflow(m);
  return v;
}

bool EnterVector(Machine& m, uint32_t vectorAddr, uint16_t newPsw) {
  uint16_t psw = Psw(m);
  Push(m, psw);
  if (Segmented(m)) Push(m, uint16_t(m.ip >> 16));
  Push(m, uint16_t(m.ip));
  WriteWord(m, A_PSW, newPsw);
  Wr16(&m.mem[A_CSP], 0);
  ForgetJumps(m.t);  // a trap or an interrupt empties the jump cache
  m.ip = vectorAddr;
  m.attention = true;
  return !(m.trapBits & TFR_STKOF);
}

void EnterTrap(Machine& m) {
  uint16_t bits = m.trapBits;
  std::string why = m.trapWhy;
  m.trapBits = 0;
  uint32_t vector = TrapVector(bits);
  PokeWord(m, A_TFR, uint16_t(PeekWord(m, A_TFR) | bits));
  m.extLeft = 0;  // a trap ends a running prefix sequence
  m.extPage = m.extSeg = m.extReg = false;
  if (m.dec[vector >> 1].kind == K_None) {
    // The program has no handler: the run ends here.
    Stop(m, 4, Located(m, m.at, why));
    return;
  }
  // The chip goes on in the program's trap routine; what made it trap is
  // told, since the run may look normal afterwards.
  ++m.traps;
  if (m.cfg.notes && m.traps <= kNotesShown)
    std::fprintf(m.cfg.notes, "c167sim: %s, entering the trap routine at vector %s\n",
                 Located(m, m.at, why).c_str(), Hex(vector).c_str());
  if (m.traps <= kNotesShown) TellSource(m, m.at);
  if (m.cfg.trace) std::fprintf(m.cfg.trace, "-- trap, vector %s: %s\n", Hex(vector).c_str(), why.c_str());
  m.cycles += 4;
  EnterVector(m, vector, uint16_t((Psw(m) & 0x0FFF) | 0xF000));
}

void TickIrqs(Machine& m) {
  for (auto& s : m.cfg.irqs) {
    uint64_t due = m.steps / s.period;
    if (s.count && due > s.count) due = s.count;
    if (due > s.fired) {
      s.fired = due;
      uint16_t ica = IcAddress(s.vector);
      PokeWord(m, ica, uint16_t(PeekWord(m, ica) | IC_IR));
      m.attention = true;
    }
  }
}

bool TakeInterrupt(Machine& m) {
  if (!(Psw(m) & F_IEN)) return false;
  if (PeekWord(m, A_S0RIC) & IC_IE) RxPull(m);
  int best = -1, bestKey = -1;
  for (int v = 16; v <= 71; ++v) {
    uint16_t ic = PeekWord(m, IcAddress(v));
    if (!(ic & IC_IR) || !IcAcceptable(m, ic)) continue;
    int key = Level(ic) * 4 + (ic & 3);
    if (key > bestKey) {
      bestKey = key;
      best = v;
    }
  }
  if (best < 0) return false;
  uint16_t ica = IcAddress(best);
  uint16_t ic = PeekWord(m, ica);
  PokeWord(m, ica, uint16_t(ic & ~IC_IR));
  m.at = m.ip;
  if (m.cfg.trace) std::fprintf(m.cfg.trace, "-- interrupt, vector %d\n", best);
  m.cycles += 4;
  bool ok = EnterVector(m, uint32_t(4 * best), uint16_t((Psw(m) & 0x0FFF) | (Level(ic) << 12)));
  if (!ok) m.trapWhy = "stack overflow (SP below STKOV) entering interrupt vector " + std::to_string(best);
  else if (m.dec[m.ip >> 1].kind == K_None)
    Stop(m, 4, "interrupt vector " + std::to_string(best) + " has no code at its entry");
  return true;
}

// A request that ends idle: its xxIE is set, whatever IEN and the levels say.
bool IdleWakeup(const Machine& m) {
  for (int v = 16; v <= 71; ++v) {
    uint16_t ic = PeekWord(m, IcAddress(v));
    if ((ic & IC_IR) && (ic & IC_IE)) return true;
  }
  return false;
}

bool AcceptablePending(const Machine& m) {
  for (int v = 16; v <= 71; ++v) {
    uint16_t ic = PeekWord(m, IcAddress(v));
    if ((ic & IC_IR) && IcAcceptable(m, ic)) return true;
  }
  return false;
}

// The step at which the next --irq request that could wake a wait is due,
// or UINT64_MAX.
uint64_t NextIrqStep(const Machine& m, bool idle) {
  uint64_t when = UINT64_MAX;
  for (const auto& s : m.cfg.irqs) {
    if (s.count && s.fired >= s.count) continue;
    uint16_t ic = PeekWord(m, IcAddress(s.vector));
    if (idle ? !(ic & IC_IE) : !IcAcceptable(m, ic)) continue;
    uint64_t next = (s.fired + 1) * s.period;
    if (next < when) when = next;
  }
  return when;
}

}  // namespace c167sim
