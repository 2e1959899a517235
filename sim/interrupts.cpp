// Serial channel 0 and the interrupt system.
//
// Receiving: the next input byte "arrives" (S0RBUF loaded, S0RIR set) once
// the previous one has been read from S0RBUF and the program looks for it:
// it reads S0RIC or S0RBUF, or has the receive interrupt enabled. A program
// that clears S0RIR before it waits therefore never loses a byte.
//
// Interrupts: a source requests by setting xxIR in its control register
// (bit 7); it is accepted when xxIE (bit 6) is set, PSW.IEN is set and its
// level ILVL (bits 5..2) is above the CPU level (PSW bits 15..12). Of several,
// the highest ILVL, then the highest group level GLVL (bits 1..0) wins.
#include "machine.h"
#include "sfr.h"

namespace c167sim {
namespace {

constexpr uint16_t IC_IR = 0x80, IC_IE = 0x40;

int Level(uint16_t ic) { return (ic >> 2) & 0xF; }
int CpuLevel(const Machine& m) { return Psw(m) >> 12; }

bool Acceptable(const Machine& m, uint16_t ic) {
  return (Psw(m) & F_IEN) && (ic & IC_IE) && Level(ic) > CpuLevel(m);
}

bool Segmented(const Machine& m) { return !(PeekWord(m, A_SYSCON) & SYSCON_SGTDIS); }

bool PushWord(Machine& m, uint16_t v) {
  uint16_t sp = uint16_t(PeekWord(m, A_SP) - 2);
  WriteWord(m, A_SP, sp);
  WriteWord(m, sp, v);
  return sp >= PeekWord(m, A_STKOV);
}

}  // namespace

void RxPull(Machine& m) {
  if (!m.rxTaken || m.rxEnd) return;
  int c = EOF;
  if (m.cfg.inputFile) c = std::fgetc(m.cfg.inputFile);
  else if (m.inPos < m.cfg.input.size()) c = static_cast<unsigned char>(m.cfg.input[m.inPos++]);
  if (c == EOF) {
    m.rxEnd = true;
    return;
  }
  PokeWord(m, A_S0RBUF, uint16_t(c));
  PokeWord(m, A_S0RIC, uint16_t(PeekWord(m, A_S0RIC) | IC_IR));
  m.rxTaken = false;
  m.irqDirty = true;
}

void OnRegisterRead(Machine& m, uint32_t a) {
  a &= 0xFFFFFE;
  if (a == A_S0RIC) RxPull(m);
  if (a == A_S0RBUF) {
    RxPull(m);
    m.rxTaken = true;
  }
}

void OnRegisterWrite(Machine&, uint32_t) {}

void TickIrqs(Machine& m) {
  for (auto& s : m.cfg.irqs) {
    uint64_t due = m.steps / s.period;
    if (s.count && due > s.count) due = s.count;
    if (due > s.fired) {
      s.fired = due;
      uint16_t ica = IcAddress(s.vector);
      PokeWord(m, ica, uint16_t(PeekWord(m, ica) | IC_IR));
      m.irqDirty = true;
    }
  }
}

bool TakeInterrupt(Machine& m) {
  if (!m.irqDirty) return false;
  m.irqDirty = false;
  if (!(Psw(m) & F_IEN)) return false;
  if (PeekWord(m, A_S0RIC) & IC_IE) RxPull(m);
  int best = -1, bestKey = -1;
  for (int v = 16; v <= 71; ++v) {
    uint16_t ic = PeekWord(m, IcAddress(v));
    if (!(ic & IC_IR) || !Acceptable(m, ic)) continue;
    int key = Level(ic) * 4 + (ic & 3);
    if (key > bestKey) {
      bestKey = key;
      best = v;
    }
  }
  if (best < 0) return false;
  uint16_t ica = IcAddress(best);
  uint16_t ic = PeekWord(m, ica);
  WriteWord(m, ica, uint16_t(ic & ~IC_IR));
  uint16_t psw = Psw(m);
  bool ok = PushWord(m, psw);
  if (Segmented(m)) ok = PushWord(m, uint16_t(m.ip >> 16)) && ok;
  ok = PushWord(m, uint16_t(m.ip)) && ok;
  WriteWord(m, A_PSW, uint16_t((psw & 0x0FFF) | (Level(ic) << 12)));
  m.ip = uint32_t(4 * best);
  PokeWord(m, A_CSP, 0);
  m.irqDirty = true;
  if (m.cfg.trace) std::fprintf(m.cfg.trace, "-- interrupt, vector %d\n", best);
  if (!ok) Stop(m, 4, "stack overflow (SP below STKOV) entering interrupt vector " +
                          std::to_string(best));
  else if (!m.prog->at.count(m.ip))
    Stop(m, 4, "interrupt vector " + std::to_string(best) + " has no code at its entry");
  return true;
}

bool InterruptCanCome(Machine& m, uint64_t& when) {
  if (!(Psw(m) & F_IEN)) return false;
  bool found = false;
  when = UINT64_MAX;
  if (PeekWord(m, A_S0RIC) & IC_IE) RxPull(m);
  for (int v = 16; v <= 71; ++v) {
    uint16_t ic = PeekWord(m, IcAddress(v));
    if ((ic & IC_IR) && Acceptable(m, ic)) {
      when = m.steps;
      found = true;
    }
  }
  for (const auto& s : m.cfg.irqs) {
    if (s.count && s.fired >= s.count) continue;
    if (!Acceptable(m, PeekWord(m, IcAddress(s.vector)))) continue;
    uint64_t next = (s.fired + 1) * s.period;
    if (next < when) when = next;
    found = true;
  }
  if (found) m.irqDirty = true;
  return found;
}

}  // namespace c167sim
