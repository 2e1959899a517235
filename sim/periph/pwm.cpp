// The PWM module: channels 0..3 with their timers PTx, periods PPx and
// pulse widths PWx, outputs POUT0..3 on P7.0..P7.3 and the shared PWM
// interrupt.
//
// A channel's timer counts at fCPU (PTIx = 0) or fCPU/64 (PTIx = 1) while
// PTRx is set. Mode 0 (edge aligned) counts 0, 1 .. PP and starts again at
// 0: PP + 1 counts a period. Mode 1 (centre aligned) counts 0 .. PP up and
// PP .. 0 down, each end held for two counts: 2 (PP + 1) counts. The
// compare output is 1 while PT >= PW (of the shadow latch): PW = 0 is high
// all the time, PW > PP never. At the start of each period the shadow
// latches take PPx and PWx (a write while the timer stands takes effect at
// once), PIRx is set, and with PIEx set the PWM interrupt is requested.
// Burst mode (PB01) gates channel 0's output with channel 1's; single shot
// (PS2, PS3) stops channel 2 or 3 at the end of its period, at count 0,
// with PTRx cleared. The pin P7.x shows POUTx XOR its latch while PENx is
// set and DP7.x makes it an output.
//
// Like the timers, a channel is not stepped per instruction: it keeps the
// count clocks left to the end of its period and the cycle of its last
// clock, and is brought up to the current cycle at every event, every read
// of PTx or PWMCON0 and every write of a PWM register. Its edges and period
// ends are events in time, so a pin change is written to --ports and
// --vcd at the cycle of the count clock that caused it.
#include <cinttypes>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"
#include "sim/periph/vcd.h"

namespace c167sim {
namespace {

constexpr uint16_t IC_IR = 0x80, IC_IE = 0x40;
constexpr uint16_t PB01 = 0x1000;

uint16_t Con0(const Machine& m) { return Rd16(&m.mem[A_PWMCON0]); }
uint16_t Con1(const Machine& m) { return Rd16(&m.mem[A_PWMCON1]); }
bool Running(const Machine& m, int x) { return Con0(m) & (1u << x); }
bool Centre(const Machine& m, int x) { return Con1(m) & (0x10u << x); }
bool SingleShot(const Machine& m, int x) { return x >= 2 && (Con1(m) & (0x4000u << (x - 2))); }
uint64_t ClockStates(const Machine& m, int x) { return (Con0(m) & (0x10u << x)) ? 64 : 1; }
uint16_t Reg(const Machine& m, uint32_t first, int x) { return Rd16(&m.mem[first + 2u * unsigned(x)]); }

uint32_t PeriodCounts(const PwmChannel& c, bool centre) {
  return centre ? 2u * (uint32_t(c.pp) + 1) : uint32_t(c.pp) + 1;
}

// The count with `left` clocks to the end of the period. Counting up, the
// clocks left reach beyond the period when PT was written above PP: the
// timer then passes 0FFFFh first.
uint16_t Count(const PwmChannel& c, bool centre, uint32_t left) {
  if (!centre) return uint16_t(c.pp + 1 - left);
  if (left >= uint32_t(c.pp) + 2) return uint16_t(2 * uint32_t(c.pp) + 2 - left);
  return uint16_t(left - 1);
}

bool Compare(const PwmChannel& c, bool centre, uint32_t left) { return Count(c, centre, left) >= c.pw; }

// The clocks left for a count written to PTx; a centre-aligned timer keeps
// its direction.
uint32_t LeftFor(const PwmChannel& c, bool centre, uint16_t pt) {
  uint32_t up = uint16_t(c.pp - pt);
  if (!centre) return up + 1;
  bool down = c.left < uint32_t(c.pp) + 2;
  return down && pt <= c.pp ? uint32_t(pt) + 1 : up + c.pp + 2;
}

// Clocks until the compare output changes within this period, or 0.
uint32_t ToChange(const PwmChannel& c, bool centre) {
  // The output can change only where `left` reaches one of these values.
  uint32_t pp = c.pp, pw = c.pw;
  uint32_t at[3] = {pp + 1 - pw, pp + 1, 0x10000 + pp + 1 - pw};
  if (centre) at[0] = 2 * pp + 2 - pw, at[1] = pw, at[2] = 0;
  uint32_t best = 0;
  bool now = Compare(c, centre, c.left);
  for (uint32_t t : at)
    if (t >= 1 && t < c.left && t > best && t <= 0x20000 && Compare(c, centre, t) != now) best = t;
  return best ? c.left - best : 0;
}

// The levels the module drives: bit x is POUTx (before the port latch).
uint16_t Outputs(const Machine& m) {
  uint16_t v = 0;
  for (int x = 0; x < 4; ++x)
    if (m.pwm[x].out) v = uint16_t(v | (1u << x));
  if ((Con1(m) & PB01) && !(v & 2)) v = uint16_t(v & ~1u);
  return v;
}

// The output pins among P7.0..P7.3 and their levels: the latch, XOR POUTx
// where PENx is set.
uint16_t PinLevels(const Machine& m) {
  return uint16_t((m.latch[2] ^ PwmDrive(m)) & Rd16(&m.mem[A_DP7]) & 0xF);
}

// Tells --ports and --vcd the pins that changed at `cycle`.
void Report(Machine& m, uint16_t before, uint64_t cycle) {
  uint16_t now = PinLevels(m), pins = uint16_t(Rd16(&m.mem[A_DP7]) & 0xF);
  for (int x = 0; x < 4; ++x) {
    uint16_t b = uint16_t(1u << x);
    if (!(pins & b) || !((before ^ now) & b)) continue;
    int level = (now & b) ? 1 : 0;
    if (m.cfg.ports) std::fprintf(m.cfg.ports, "%" PRIu64 " P7.%d %d\n", cycle, x, level);
    if (m.cfg.vcd) VcdPinLevel(m, cycle, A_P7, x, level);
  }
}

// The end of a period: the shadow latches load, PIRx is set (and the
// interrupt requested with PIEx), a single shot stops.
void Restart(Machine& m, int x) {
  PwmChannel& c = m.pwm[x];
  c.pp = Reg(m, A_PP0, x);
  c.pw = Reg(m, A_PW0, x);
  c.left = PeriodCounts(c, Centre(m, x));
  uint16_t con0 = uint16_t(Con0(m) | (0x1000u << x));
  if (SingleShot(m, x)) con0 = uint16_t(con0 & ~(1u << x));
  Wr16(&m.mem[A_PWMCON0], con0);
  if (con0 & (0x100u << x)) {
    Wr16(&m.mem[A_PWMIC], uint16_t(Rd16(&m.mem[A_PWMIC]) | IC_IR));
    m.attention = true;
  }
}

bool Logged(const Machine& m) { return m.cfg.ports || m.cfg.vcd; }

// The cycle of channel x's next edge or period end.
uint64_t EventAt(const Machine& m, int x) {
  const PwmChannel& c = m.pwm[x];
  uint32_t change = ToChange(c, Centre(m, x));
  return c.last + uint64_t(change ? change : c.left) * ClockStates(m, x);
}

// Channel x takes the count clocks up to its next event and acts on it.
void TakeEvent(Machine& m, int x) {
  PwmChannel& c = m.pwm[x];
  uint64_t tick = ClockStates(m, x);
  uint32_t change = ToChange(c, Centre(m, x));
  uint16_t before = PinLevels(m);
  c.last += uint64_t(change ? change : c.left) * tick;
  if (change) c.left -= change;
  else Restart(m, x);
  c.out = Compare(c, Centre(m, x), c.left);
  Report(m, before, c.last);
  // Nothing watches the pins: whole periods after a period end pass unseen.
  if (!change && !Logged(m) && Running(m, x)) {
    uint64_t n = (m.cycles - c.last) / tick, period = PeriodCounts(c, Centre(m, x));
    if (n >= period) c.last += (n - n % period) * tick;
  }
}

// Channel x takes the count clocks up to the current cycle; none of them
// is an event.
void Advance(Machine& m, int x) {
  PwmChannel& c = m.pwm[x];
  uint64_t tick = ClockStates(m, x);
  uint64_t n = (m.cycles - c.last) / tick;
  c.left -= uint32_t(n);
  c.last += n * tick;
}

// The timers that run after a write of PWMCON0; a timer that starts counts
// from now.
void Starts(Machine& m) {
  uint8_t on = uint8_t(Con0(m) & 0xF);
  for (int x = 0; x < 4; ++x)
    if ((on & (1u << x)) && !(m.pwmOn & (1u << x))) m.pwm[x].last = m.cycles;
  m.pwmOn = on;
}

}  // namespace

uint16_t PwmDrive(const Machine& m) { return uint16_t(Outputs(m) & Con1(m) & 0xF); }

void SyncPwm(Machine& m) {
  // The events of all channels in time order: burst mode gates channel 0
  // with channel 1's output as it is at each edge.
  while (true) {
    int first = -1;
    uint64_t at = m.cycles + 1;
    for (int x = 0; x < 4; ++x)
      if (Running(m, x) && (m.pwmOn & (1u << x)) && EventAt(m, x) < at) {
        at = EventAt(m, x);
        first = x;
      }
    if (first < 0) break;
    TakeEvent(m, first);
  }
  for (int x = 0; x < 4; ++x) {
    if (!(m.pwmOn & (1u << x))) continue;
    if (Running(m, x)) Advance(m, x);
    else m.pwm[x].last = m.cycles;  // a single shot has ended
    Wr16(&m.mem[A_PT0 + 2u * unsigned(x)], Count(m.pwm[x], Centre(m, x), m.pwm[x].left));
  }
  m.pwmOn = uint8_t(Con0(m) & 0xF);
}

uint64_t NextPwmEvent(const Machine& m, int wakeMode) {
  uint64_t next = UINT64_MAX;
  uint16_t ic = Rd16(&m.mem[A_PWMIC]);
  for (int x = 0; x < 4; ++x) {
    if (!(m.pwmOn & (1u << x))) continue;
    const PwmChannel& c = m.pwm[x];
    bool asks = Con0(m) & (0x100u << x);
    if (wakeMode == 1 && !(asks && (ic & IC_IE))) continue;
    if (wakeMode == 2 && !(asks && IcAcceptable(m, ic))) continue;
    // Edges matter to the logs only; period ends set PIRx.
    uint32_t change = wakeMode == 0 && Logged(m) ? ToChange(c, Centre(m, x)) : 0;
    next = std::min(next, c.last + uint64_t(change ? change : c.left) * ClockStates(m, x));
  }
  return next;
}

bool OnPwmRead(Machine& m, uint32_t w) {
  if (w != A_PWMCON0 && (w < A_PT0 || w > A_PT0 + 6)) return false;
  if (m.pwmOn) SyncPwm(m);
  return true;
}

bool OnPwmWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after) {
  bool width = w >= A_PW0 && w <= A_PW0 + 6, count = w >= A_PT0 && w <= A_PT0 + 6,
       period = w >= A_PP0 && w <= A_PP0 + 6;
  if (w != A_PWMCON0 && w != A_PWMCON1 && !width && !count && !period) return false;
  // The time up to this write passes with the old contents.
  Wr16(&m.mem[w], before);
  SyncPwm(m);
  uint16_t pins = PinLevels(m);
  Wr16(&m.mem[w], after);
  int x = width ? int(w - A_PW0) / 2 : count ? int(w - A_PT0) / 2 : period ? int(w - A_PP0) / 2 : -1;
  if (w == A_PWMCON0) Starts(m);
  for (int k = 0; k < 4; ++k) {
    PwmChannel& c = m.pwm[k];
    bool centre = Centre(m, k);
    uint16_t pt = Reg(m, A_PT0, k);
    if (!Running(m, k) && (k == x || w == A_PWMCON1)) {
      c.pp = Reg(m, A_PP0, k);
      c.pw = Reg(m, A_PW0, k);
    }
    if (w == A_PWMCON1 && ((before ^ after) & (0x10u << k))) c.left = uint32_t(c.pp) + 2;  // a new mode counts up
    if (k == x || w == A_PWMCON1) c.left = LeftFor(c, centre, pt);
    c.out = Compare(c, centre, c.left);
  }
  Report(m, pins, m.cycles);
  PlanEvents(m);
  return true;
}

}  // namespace c167sim
