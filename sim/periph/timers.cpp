// The CAPCOM timers T0, T1 and the GPT timers T2..T6 in timer mode.
//
// A running timer is not stepped per instruction. Its register holds the
// count it had at cycle timerLast[i], the last input tick it took; reading
// a timer register, writing any timer register and every planned event
// bring all timers up to the current cycle first (SyncTimers). The next
// overflow or underflow of each running timer is an event in time
// (PlanEvents), so its request flag is set at that cycle, and idle or a
// wait loop skips ahead to it instead of stepping.
//
// Timer mode only: T0/T1 in counter mode (TxM = 1) and the GPT counter,
// gated, reload and capture modes count nothing here, since the
// simulator has no input pins to count or gate.
#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"

namespace c167sim {
namespace {

constexpr uint16_t IC_IR = 0x80, IC_IE = 0x40;

struct TimerDesc {
  uint32_t reg;   // the count
  uint32_t con;   // control word
  int shift;      // where the timer's fields start in it
  uint32_t rel;   // reload register on overflow, or 0 (goes on from 0)
  int vector;
  // Input clock = fCPU / 2^(TxI + base). For T0/T1 the base of 3 is taken
  // as for GPT1; the register description at hand does not confirm it.
  int base;
  bool gpt;       // TxM has three bits and TxUD counts down
};

constexpr TimerDesc kTimers[kTimerCount] = {
    {A_T0, A_T01CON, 0, A_T0REL, 32, 3, false}, {A_T1, A_T01CON, 8, A_T1REL, 33, 3, false},
    {A_T2, A_T2CON, 0, 0, 34, 3, true},         {A_T3, A_T3CON, 0, 0, 35, 3, true},
    {A_T4, A_T4CON, 0, 0, 36, 3, true},         {A_T5, A_T5CON, 0, 0, 37, 2, true},
    {A_T6, A_T6CON, 0, 0, 38, 2, true},
};

uint16_t Fields(const Machine& m, const TimerDesc& t) { return uint16_t(Rd16(&m.mem[t.con]) >> t.shift); }

bool Counting(uint16_t f, bool gpt) {
  uint16_t mode = gpt ? (f >> 3) & 7 : (f >> 3) & 1;
  return (f & 0x40) && mode == 0;
}

bool Down(uint16_t f, bool gpt) { return gpt && (f & 0x80); }

uint64_t TickStates(uint16_t f, const TimerDesc& t) { return uint64_t(1) << ((f & 7) + t.base); }

// Input ticks from the count v to the next overflow (or underflow).
uint64_t TicksToEvent(uint16_t v, bool down) { return down ? uint64_t(v) + 1 : 0x10000 - uint64_t(v); }

void Advance(Machine& m, const TimerDesc& t, bool down, uint64_t n) {
  uint16_t v = Rd16(&m.mem[t.reg]);
  uint64_t first = TicksToEvent(v, down);
  if (n < first) {
    Wr16(&m.mem[t.reg], uint16_t(down ? v - n : v + n));
    return;
  }
  n -= first;
  uint32_t start = down ? 0xFFFF : t.rel ? Rd16(&m.mem[t.rel]) : 0;
  uint64_t period = down ? 0x10000 : 0x10000 - start;
  n %= period;
  Wr16(&m.mem[t.reg], uint16_t(down ? start - n : start + n));
  uint32_t ic = IcAddress(t.vector);
  Wr16(&m.mem[ic], uint16_t(Rd16(&m.mem[ic]) | IC_IR));
  m.attention = true;
}

bool IsTimerRegister(uint32_t w) {
  return (w >= A_T2 && w <= A_T1REL) || (w >= A_T2CON && w <= A_T6CON) || w == A_T01CON;
}

}  // namespace

void SyncTimers(Machine& m) {
  for (int i = 0; i < kTimerCount; ++i) {
    if (!(m.timersOn & (1u << i))) continue;
    const TimerDesc& t = kTimers[i];
    uint16_t f = Fields(m, t);
    uint64_t tick = TickStates(f, t);
    uint64_t n = (m.cycles - m.timerLast[i]) / tick;
    if (n == 0) continue;
    m.timerLast[i] += n * tick;  // the prescaler's remainder stays
    Advance(m, t, Down(f, t.gpt), n);
  }
}

uint64_t NextTimerEvent(const Machine& m, int wakeMode) {
  uint64_t next = UINT64_MAX;
  for (int i = 0; i < kTimerCount; ++i) {
    if (!(m.timersOn & (1u << i))) continue;
    const TimerDesc& t = kTimers[i];
    uint16_t ic = Rd16(&m.mem[IcAddress(t.vector)]);
    if (wakeMode == 1 && !(ic & IC_IE)) continue;
    if (wakeMode == 2 && !IcAcceptable(m, ic)) continue;
    uint16_t f = Fields(m, t);
    uint64_t due = m.timerLast[i] + TicksToEvent(Rd16(&m.mem[t.reg]), Down(f, t.gpt)) * TickStates(f, t);
    next = std::min(next, due);
  }
  return next;
}

bool OnTimerRead(Machine& m, uint32_t w) {
  if (w < A_T2 || w > A_T1) return false;
  if (m.timersOn) SyncTimers(m);
  return true;
}

bool OnTimerWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after) {
  if (!IsTimerRegister(w)) return false;
  // The time up to this write passes with the old contents.
  Wr16(&m.mem[w], before);
  SyncTimers(m);
  Wr16(&m.mem[w], after);
  uint8_t on = 0;
  for (int i = 0; i < kTimerCount; ++i) {
    const TimerDesc& t = kTimers[i];
    if (!Counting(Fields(m, t), t.gpt)) continue;
    on = uint8_t(on | (1u << i));
    if (!(m.timersOn & (1u << i))) m.timerLast[i] = m.cycles;  // starts now
  }
  m.timersOn = on;
  PlanEvents(m);
  return true;
}

}  // namespace c167sim
