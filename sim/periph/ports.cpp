// The ports P2, P3, P7, P8 and their direction registers.
//
// A port register in memory holds what a read gives: the latch on output
// pins (direction bit 1) and the input level on input pins: 0, unless a
// stimulus file drives them (stimulus.cpp). The latch itself is kept apart
// (Machine::latch), since a write to an input pin's latch shows only once
// the pin becomes an output. --ports FILE logs each change of an output
// pin: "CYCLE Pn.BIT LEVEL", also when a pin becomes an output. An output
// pin that a peripheral drives shows its latch XOR what the peripheral
// puts there (PinDrive: the PWM outputs on P7.0..P7.3).
#include <cinttypes>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"
#include "sim/periph/vcd.h"

namespace c167sim {
void ShowPort(Machine& m, int k) {
  uint16_t dir = Rd16(&m.mem[kPorts[k].dir]);
  Wr16(&m.mem[kPorts[k].port], uint16_t((m.latch[k] & dir) | (m.pinIn[k] & ~dir)));
}

void DriveLatch(Machine& m, int k, int bit, bool level, uint64_t cycle) {
  uint16_t b = uint16_t(1u << bit), was = m.latch[k];
  m.latch[k] = uint16_t(level ? was | b : was & ~b);
  if (m.latch[k] == was) return;
  ShowPort(m, k);
  m.attention = true;
  if (m.cfg.vcd) VcdPin(m, k, bit, cycle);
  if (m.cfg.ports && (Rd16(&m.mem[kPorts[k].dir]) & b))
    std::fprintf(m.cfg.ports, "%" PRIu64 " P%d.%d %d\n", cycle, kPorts[k].number, bit, level ? 1 : 0);
}

uint16_t PinDrive(const Machine& m, uint32_t port) {
  return port == A_P7 ? uint16_t(PwmDrive(m) & Rd16(&m.mem[A_DP7])) : 0;
}

bool OnPortWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after) {
  for (int k = 0; k < kPortCount; ++k) {
    const PortDesc& p = kPorts[k];
    if (w != p.port && w != p.dir) continue;
    // The timers run up to this write with the pins as they were (gates,
    // T3EUD), and compare outputs due before it change the latch first.
    if (m.timersOn) {
      Wr16(&m.mem[w], before);
      SyncTimers(m);
      Wr16(&m.mem[w], after);
    }
    uint16_t shownBefore = w == p.port ? before : Rd16(&m.mem[p.port]);
    uint16_t dirBefore = w == p.dir ? before : Rd16(&m.mem[p.dir]);
    uint16_t dir = Rd16(&m.mem[p.dir]);
    uint16_t latchBefore = m.latch[k];
    if (w == p.port) m.latch[k] = after;
    ShowPort(m, k);
    if (m.cfg.ports) {
      for (int bit = 0; bit < 16; ++bit) {
        uint16_t b = uint16_t(1u << bit);
        if (!(dir & b)) continue;
        bool was = (dirBefore & b) && ((latchBefore ^ m.latch[k]) & b) == 0;
        if (was) continue;  // an output before, at the same level
        std::fprintf(m.cfg.ports, "%" PRIu64 " P%d.%d %d\n", m.cycles, p.number, bit,
                     ((m.latch[k] ^ PinDrive(m, p.port)) & b) ? 1 : 0);
      }
    }
    // What a read gives changed: an edge for capture and counter inputs.
    uint16_t changed = uint16_t(shownBefore ^ Rd16(&m.mem[p.port]));
    for (int bit = 0; bit < 16; ++bit)
      if (changed & (1u << bit)) PinChanged(m, k, bit, (Rd16(&m.mem[p.port]) >> bit) & 1, m.cycles);
    return true;
  }
  return false;
}

}  // namespace c167sim
