// The channels of the CAPCOM units: CC0..CC15 with T0/T1 (CCM0..CCM3),
// CC16..CC31 with T7/T8 (CCM4..CCM7).
//
// Channel x has a nibble in its mode register: CCMODx (bits 2..0) and
// ACCx (bit 3: 0 the unit's first timer, 1 its second).
//   001/010/011  capture: at a rising/falling/any edge of the channel's
//                pin, its timer's count goes to CCx and CCxIR is set;
//   100          compare mode 0: CCxIR at every match;
//   101          compare mode 1: CCxIR and the pin's port latch toggles;
//   110          compare mode 2: CCxIR at the first match of the period;
//   111          compare mode 3: at the first match of the period CCxIR
//                and the latch goes to 1; the timer's overflow sets it to 0.
// A match is the timer stepping, being reloaded or being written to the
// CCx value. The pins: CC0IO..CC15IO P2.0..P2.15, CC16IO..CC23IO
// P8.0..P8.7, CC28IO..CC31IO P7.4..P7.7; CC24..CC27 have none here. An
// edge is a change of an input pin's level from the stimulus, or of an
// output pin's latch written by the program. Double-register compare: a
// channel x of 8..15 or 24..31 in mode 0 whose partner x - 8 is in mode 1
// toggles the partner's pin at each of its own matches too, so that two
// compare values shape one pulse.
#include "chip/sfr.h"
#include "sim/periph/periph.h"
#include "sim/periph/timers.h"

namespace c167sim {
namespace {

constexpr int kChannels = 32;

uint32_t ModeRegister(int x) { return CcmAddress(x); }
uint32_t CcRegister(int x) { return CcAddress(x); }
uint32_t CcIc(int x) { return IcAddress(CcVector(x)); }

int Nibble(const Machine& m, int x) { return (Rd16(&m.mem[ModeRegister(x)]) >> (4 * (x % 4))) & 0xF; }
int Mode(const Machine& m, int x) { return Nibble(m, x) & 7; }

int TimerOf(const Machine& m, int x) {
  bool second = Nibble(m, x) & 8;
  if (x < 16) return second ? kT1 : kT0;
  return second ? kT8 : kT7;
}

bool Compares(const Machine& m, int x, int timer) { return Mode(m, x) >= 4 && TimerOf(m, x) == timer; }

// The pin of channel x: an index into kPorts and the bit, or false.
bool Pin(int x, int& k, int& bit) {
  if (x < 16) { k = 0; bit = x; return true; }
  if (x < 24) { k = 3; bit = x - 16; return true; }
  if (x >= 28) { k = 2; bit = x - 24; return true; }
  return false;
}

void SetPin(Machine& m, int x, bool toggle, bool level, uint64_t cycle) {
  int k = 0, bit = 0;
  if (!Pin(x, k, bit)) return;
  if (toggle) level = !((m.latch[k] >> bit) & 1);
  DriveLatch(m, k, bit, level, cycle);
}

// Double-register compare: channel x (8..15, 24..31) in mode 0 with
// channel x - 8 in mode 1 toggles the pin of x - 8 at its own matches too.
bool DoubleRegister(const Machine& m, int x) { return (x % 16) >= 8 && Mode(m, x) == 4 && Mode(m, x - 8) == 5; }

void Match(Machine& m, int x, uint64_t cycle) {
  uint32_t b = 1u << x;
  bool first = !(m.ccMatched & b);
  m.ccMatched |= b;
  switch (Mode(m, x)) {
    case 4:
      SetRequest(m, CcIc(x));
      if (DoubleRegister(m, x)) SetPin(m, x - 8, true, false, cycle);
      break;
    case 5: SetRequest(m, CcIc(x)); SetPin(m, x, true, false, cycle); break;
    case 6: if (first) SetRequest(m, CcIc(x)); break;
    case 7:
      if (!first) break;
      SetRequest(m, CcIc(x));
      SetPin(m, x, false, true, cycle);
      break;
    default: break;
  }
}

// The timer's reload value (T0REL ..), where it goes on after an overflow.
uint16_t Reload(const Machine& m, int timer) { return Rd16(&m.mem[kTimers[timer].rel]); }

}  // namespace

bool HasCompare(const Machine& m, int timer) {
  for (int x = 0; x < kChannels; ++x)
    if (Compares(m, x, timer)) return true;
  return false;
}

uint64_t TicksToMatch(const Machine& m, int timer, uint16_t v) {
  uint64_t best = 0;
  for (int x = 0; x < kChannels; ++x) {
    if (!Compares(m, x, timer)) continue;
    uint16_t c = Rd16(&m.mem[CcRegister(x)]);
    if (c > v && (best == 0 || uint64_t(c - v) < best)) best = c - v;
  }
  return best;
}

void CompareMatch(Machine& m, int timer, uint16_t value, uint64_t cycle) {
  for (int x = 0; x < kChannels; ++x)
    if (Compares(m, x, timer) && Rd16(&m.mem[CcRegister(x)]) == value) Match(m, x, cycle);
}

void CapcomOverflow(Machine& m, int timer, uint64_t cycle) {
  for (int x = 0; x < kChannels; ++x) {
    if (TimerOf(m, x) != timer) continue;
    m.ccMatched &= ~(1u << x);
    if (Mode(m, x) == 7) SetPin(m, x, false, false, cycle);
  }
}

uint64_t NextCompareEvent(const Machine& m, int timer, int wakeMode) {
  uint64_t next = UINT64_MAX;
  uint16_t v = Rd16(&m.mem[kTimers[timer].reg]);
  for (int x = 0; x < kChannels; ++x) {
    if (!Compares(m, x, timer)) continue;
    uint16_t ic = Rd16(&m.mem[CcIc(x)]);
    if (wakeMode == 1 && !(ic & IC_IE)) continue;
    if (wakeMode == 2 && !IcAcceptable(m, ic)) continue;
    uint16_t c = Rd16(&m.mem[CcRegister(x)]), rel = Reload(m, timer);
    uint64_t ticks = c > v ? uint64_t(c - v) : c >= rel ? 0x10000u - v + (c - rel) : 0;
    if (ticks) next = std::min(next, TickCycle(m, timer, ticks));
  }
  return next;
}

void CapcomEdge(Machine& m, int k, int bit, bool level, uint64_t cycle) {
  for (int x = 0; x < kChannels; ++x) {
    int pk = 0, pb = 0;
    if (!Pin(x, pk, pb) || pk != k || pb != bit) continue;
    int mode = Mode(m, x);
    if (mode < 1 || mode > 3 || !(mode & (level ? 1 : 2))) continue;
    SyncTimersTo(m, cycle);
    Wr16(&m.mem[CcRegister(x)], Rd16(&m.mem[kTimers[TimerOf(m, x)].reg]));
    SetRequest(m, CcIc(x));
  }
}

}  // namespace c167sim
