// The bootstrap loader of the chip's boot ROM, run by the simulator
// itself: no instruction of it executes, the machine shows only what the
// loader leaves behind.
//
// The loader times the low phase of the first byte (its start bit and, for
// the zero byte, eight zero data bits) with T6 at fCPU/4 and sets
// S0BRL = T6 / 72 - 1, so that its rate fCPU / (32 (S0BRL + 1)) is the
// host's as nearly as the divider allows. A byte whose low phase overflows
// T6 (a rate below 9 fCPU / 262144, 687 Bd at 20 MHz) or gives T6 < 72 (a
// rate above 9 fCPU / 288) cannot be measured and is ignored; a byte other
// than zero is measured by its shorter low phase, and the loader answers at
// the wrong rate. The host's rate is the pseudo-terminal's (the speed the
// peer set), on TCP --baud or 9600. From then on each byte between the two
// sides is read as the receiver samples it at its own rate (linefault.cpp),
// so a rate the divider cannot come near garbles the line.
//
// Left behind: the watchdog off, SYSCON = 0E00h (ROMEN, BYTDIS, SGTDIS),
// ASC0 running (S0CON = 8011h: 8 data bits, receiver on, S0BG = S0BRL),
// TXD0 (P3.10) an output at 1, T6 holding the measured count, all else as
// after reset, and execution at 00'FA40h.
#include "sim/periph/bsl.h"

#include <bit>
#include <cmath>

#include "chip/sfr.h"
#include "sim/periph/periph.h"
#include "sim/periph/serialport.h"
#include "sim/run.h"

namespace c167sim {
namespace {

constexpr uint32_t kLoadAt = 0xFA40;
constexpr int kLoadBytes = 32;
constexpr uint16_t kTxd0 = 0x0400;  // P3.10

struct Chip {
  const char* name;
  uint8_t id;
};
constexpr Chip kChips[] = {{"c166", 0x55}, {"c167a", 0xA5}, {"c165", 0xB5}, {"c167", 0xC5}, {"c167cr", 0xD5}};

// The next byte from the host, waiting for it; -1 at the end of the line.
int Take(Machine& m) {
  for (;;) {
    int c = LineRead(m);
    if (c != -2) return c;
    LineBlock(m, 1);
  }
}

}  // namespace

bool BslChipId(const std::string& name, uint8_t& id) {
  for (const Chip& c : kChips)
    if (name == c.name) {
      id = c.id;
      return true;
    }
  return false;
}

bool BslLoad(Machine& m, uint8_t id) {
  const uint32_t fixed = m.cfg.baud ? m.cfg.baud : 9600;  // the host's rate on TCP
  uint64_t t6 = 0;
  m.stopped = false;  // a machine without a program stops at once: this one runs the boot ROM
  for (;;) {
    const int c = Take(m);
    if (c < 0) {
      Stop(m, 3, "the bootstrap loader waits for its zero byte, but the input has ended");
      return false;
    }
    // The rate the byte came at: the terminal's as the byte is taken.
    const uint32_t host = LinePeerBaud() ? LinePeerBaud() : fixed;
    const double bit = double(m.cfg.clockHz) / host;  // states of one of the host's bits
    m.cycles += uint64_t(std::llround(10 * bit));
    const int low = c == 0 ? 9 : 1 + std::countr_zero(unsigned(c));
    t6 = uint64_t(low * bit / 4);
    if (t6 <= 0xFFFF && t6 >= 72) break;
  }
  const uint16_t brl = uint16_t(t6 / 72 - 1);
  WriteWord(m, A_T6, uint16_t(t6));
  WriteWord(m, A_S0BG, brl);
  WriteWord(m, A_P3, uint16_t(PeekWord(m, A_P3) | kTxd0));
  WriteWord(m, A_DP3, uint16_t(PeekWord(m, A_DP3) | kTxd0));
  WriteWord(m, A_S0CON, 0x8011);
  LineSetPeerBaud(fixed);
  const uint64_t frame = 10 * 32 * (uint64_t(brl) + 1);
  LineWrite(m, char(id));
  m.cycles += frame;
  for (int i = 0; i < kLoadBytes; ++i) {
    const int c = Take(m);
    if (c < 0) {
      Stop(m, 3, "the bootstrap loader has " + std::to_string(i) + " of its 32 bytes, and the input has ended");
      return false;
    }
    WriteByte(m, kLoadAt + i, uint8_t(c));
    m.cycles += frame;
  }
  m.wdtOn = false;
  WriteWord(m, A_SYSCON, 0x0E00);
  m.rxDue = m.cycles + frame;
  m.ip = kLoadAt;
  Wr16(&m.mem[A_CSP], 0);
  m.status = 0;
  m.attention = true;
  PlanEvents(m);
  return true;
}

}  // namespace c167sim
