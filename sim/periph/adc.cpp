// The A/D converter: 16 channels AN0..AN15, 10-bit results.
//
// ADCON: ADCH (bits 3..0) the channel, ADM (5..4) the mode, ADST (7)
// start, ADBSY (8, read-only) busy, ADWR (9) wait for read, ADSTC
// (13..12) the sample time, ADCTC (15..14) the conversion clock.
//   ADM 00  fixed channel, single conversion;
//       01  fixed channel, continuous;
//       10  auto scan, single: channels ADCH, ADCH - 1, .. 0, one each;
//       11  auto scan, continuous: ADCH down to 0, again and again.
// Setting ADST starts with channel ADCH (a conversion under way is
// abandoned); writing it while it is set does nothing; clearing it lets the
// conversion under way finish and starts no other. At the end of a single
// conversion or scan ADST and ADBSY clear.
//
// One conversion takes tS + 40 tBC + 2 states, where the basic clock tBC is
// 4, 2, 16 or 8 states for ADCTC = 00, 01, 10, 11 and the sample time tS is
// 8, 16, 32 or 64 tBC for ADSTC = 00 .. 11. The input is sampled at the end
// of tS (its value then, from the stimulus file). The result goes to ADDAT
// with the channel number in bits 15..12, and ADCIR is set. A result
// written over one the program has not read sets ADEIR (overrun); with
// ADWR the result waits instead until ADDAT is read, and goes there one
// state after that read, when the next conversion starts.
// Not modelled: channel injection (ADCIN, ADCRQ, ADDAT2), the digital
// inputs of port 5 (P5, P5DIDIS are plain memory).
#include "chip/sfr.h"
#include "sim/periph/periph.h"
#include "sim/periph/stimulus.h"
#include "sim/periph/timers.h"

namespace c167sim {
namespace {

constexpr uint16_t ADST = 0x0080, ADBSY = 0x0100, ADWR = 0x0200;

uint16_t Con(const Machine& m) { return Rd16(&m.mem[A_ADCON]); }
int Mode(const Machine& m) { return (Con(m) >> 4) & 3; }

uint64_t BasicClock(uint16_t con) {
  static const uint64_t kStates[] = {4, 2, 16, 8};
  return kStates[con >> 14];
}

uint64_t SampleStates(uint16_t con) { return (uint64_t(8) << ((con >> 12) & 3)) * BasicClock(con); }

void Begin(Machine& m, int channel, uint64_t cycle) {
  uint16_t con = Con(m);
  m.adc.busy = true;
  m.adc.held = false;
  m.adc.channel = channel;
  m.adc.start = cycle;
  m.adc.due = cycle + SampleStates(con) + 40 * BasicClock(con) + 2;
  Wr16(&m.mem[A_ADCON], uint16_t(con | ADBSY));
}

void Finish(Machine& m) {
  m.adc.busy = false;
  m.adc.due = UINT64_MAX;
  Wr16(&m.mem[A_ADCON], uint16_t(Con(m) & ~(ADST | ADBSY)));
}

void Deliver(Machine& m, uint16_t value) {
  if (m.adc.unread) SetRequest(m, A_ADEIC);
  Wr16(&m.mem[A_ADDAT], value);
  m.adc.unread = true;
  SetRequest(m, A_ADCIC);
}

// After a result: the next conversion of the mode, from `cycle` on.
void Continue(Machine& m, uint64_t cycle) {
  int mode = Mode(m), ch = m.adc.channel;
  bool more = mode == 2 ? ch > 0 : mode != 0;
  if (m.adc.last || !more) {
    Finish(m);
    return;
  }
  int next = mode == 1 ? Con(m) & 0xF : ch > 0 ? ch - 1 : Con(m) & 0xF;
  Begin(m, next, cycle);
}

}  // namespace

void AdcSync(Machine& m) {
  while (m.adc.busy && m.adc.due <= m.cycles) {
    uint64_t at = m.adc.due;
    if (m.adc.held) {
      m.adc.held = false;
      Deliver(m, m.adc.heldValue);
      Continue(m, at);
      continue;
    }
    uint64_t sampled = m.adc.start + SampleStates(Con(m));
    uint16_t value = uint16_t((m.adc.channel << 12) | StimulusAnalog(m.adc.channel, sampled));
    if ((Con(m) & ADWR) && m.adc.unread) {
      m.adc.held = true;
      m.adc.heldValue = value;
      m.adc.due = UINT64_MAX;
      return;
    }
    Deliver(m, value);
    Continue(m, at);
  }
}

uint64_t AdcNextEvent(const Machine& m, int wakeMode) {
  if (!m.adc.busy) return UINT64_MAX;
  uint16_t done = Rd16(&m.mem[A_ADCIC]), over = Rd16(&m.mem[A_ADEIC]);
  if (wakeMode == 1 && !((done | over) & IC_IE)) return UINT64_MAX;
  if (wakeMode == 2 && !IcAcceptable(m, done) && !IcAcceptable(m, over)) return UINT64_MAX;
  return m.adc.due;
}

bool OnAdcRead(Machine& m, uint32_t w) {
  if (w != A_ADCON && w != A_ADDAT && w != A_ADCIC && w != A_ADEIC) return false;
  AdcSync(m);
  if (w == A_ADDAT) {
    m.adc.unread = false;
    if (m.adc.held) {
      m.adc.due = m.cycles + 1;  // this read returns the old result
      PlanEvents(m);
    }
  }
  return true;
}

bool OnAdcWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after) {
  if (w == A_ADDAT) return true;  // plain memory, as far as a write goes
  if (w != A_ADCON) return false;
  // The conversions up to this write end with the old contents.
  Wr16(&m.mem[A_ADCON], before);
  AdcSync(m);
  before = Con(m);
  Wr16(&m.mem[A_ADCON], uint16_t((after & ~ADBSY) | (before & ADBSY)));
  if ((after & ADST) && !(before & ADST)) {
    m.adc.last = false;
    Begin(m, after & 0xF, m.cycles);
  } else if (!(after & ADST) && m.adc.busy) {
    m.adc.last = true;
  }
  PlanEvents(m);
  return true;
}

}  // namespace c167sim
