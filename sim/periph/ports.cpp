// The ports P2, P3, P7, P8 and their direction registers.
//
// A port register in memory holds what a read gives: the latch on output
// pins (direction bit 1) and the input level on input pins: 0, unless a
// stimulus file drives them (stimulus.cpp). The latch itself is kept apart
// (Machine::latch), since a write to an input pin's latch shows only once
// the pin becomes an output. --ports FILE logs each change of an output
// pin: "CYCLE Pn.BIT LEVEL", also when a pin becomes an output.
#include <cinttypes>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"

namespace c167sim {
void ShowPort(Machine& m, int k) {
  uint16_t dir = Rd16(&m.mem[kPorts[k].dir]);
  Wr16(&m.mem[kPorts[k].port], uint16_t((m.latch[k] & dir) | (m.pinIn[k] & ~dir)));
}

bool OnPortWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after) {
  for (int k = 0; k < kPortCount; ++k) {
    const PortDesc& p = kPorts[k];
    if (w != p.port && w != p.dir) continue;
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
                     (m.latch[k] & b) ? 1 : 0);
      }
    }
    return true;
  }
  return false;
}

}  // namespace c167sim
