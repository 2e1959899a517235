// The timers T0, T1, T7, T8 of the CAPCOM units and T2..T6 of GPT1 and GPT2.
//
// A timer that counts the clock is not stepped per instruction. Its
// register holds the count it had at cycle timerLast[i], the last input
// tick it took; reading a timer register, writing any timer or CAPCOM
// register and every planned event bring all timers up to the current
// cycle first (SyncTimers). The next overflow or underflow of each running
// timer, and the next compare match on it, is an event in time
// (PlanEvents), so its request flag is set at that cycle, and idle or a
// wait loop skips ahead to it instead of stepping.
//
// A timer counts the clock in timer mode, and in gated mode while its gate
// input (TxIN) lets it. In counter mode it takes one tick per selected
// input edge (gpt.cpp) or, for the CAPCOM timers with TxI = 0, per
// over/underflow of T6.
#include "sim/periph/timers.h"

#include "chip/sfr.h"
#include "sim/periph/periph.h"

namespace c167sim {

// The CAPCOM timers' input clock has the same base of 8 as GPT1's.
const TimerDesc kTimers[kTimerCount] = {
    {A_T0, A_T01CON, 0, A_T0REL, 32, 3, false}, {A_T1, A_T01CON, 8, A_T1REL, 33, 3, false},
    {A_T2, A_T2CON, 0, 0, 34, 3, true},         {A_T3, A_T3CON, 0, 0, 35, 3, true},
    {A_T4, A_T4CON, 0, 0, 36, 3, true},         {A_T5, A_T5CON, 0, 0, 37, 2, true},
    {A_T6, A_T6CON, 0, 0, 38, 2, true},         {A_T7, A_T78CON, 0, A_T7REL, 61, 3, false},
    {A_T8, A_T78CON, 8, A_T8REL, 62, 3, false},
};

uint16_t TimerFields(const Machine& m, int i) {
  return uint16_t(Rd16(&m.mem[kTimers[i].con]) >> kTimers[i].shift);
}

int TimerMode(const Machine& m, int i) {
  uint16_t f = TimerFields(m, i);
  return kTimers[i].gpt ? (f >> 3) & 7 : (f >> 3) & 1;
}

// TxUD (bit 7), turned round by the T3EUD pin (P3.4) when T3UDE (bit 8) is
// set; the EUD pins of the other GPT timers lie on port 5 and read low.
bool TimerDown(const Machine& m, int i) {
  if (!kTimers[i].gpt) return false;
  uint16_t f = TimerFields(m, i);
  bool down = f & 0x80;
  if (i == kT3 && (f & 0x100) && PinLevel(m, 1, 4)) down = !down;
  return down;
}

void SetRequest(Machine& m, uint32_t ic) {
  Wr16(&m.mem[ic], uint16_t(Rd16(&m.mem[ic]) | IC_IR));
  m.attention = true;
}

bool PinLevel(const Machine& m, int k, int bit) { return (Rd16(&m.mem[kPorts[k].port]) >> bit) & 1; }

namespace {

// Counts the clock now: TxR set, timer mode or an open gate.
bool Clocked(const Machine& m, int i) {
  if (!(TimerFields(m, i) & 0x40)) return false;
  int mode = TimerMode(m, i);
  return mode == 0 || (kTimers[i].gpt && (mode == 2 || mode == 3) && GptGateOpen(m, i));
}

uint64_t TickStates(const Machine& m, int i) {
  return uint64_t(1) << ((TimerFields(m, i) & 7) + kTimers[i].base);
}

// Input ticks from the count v to the next overflow (or underflow).
uint64_t TicksToEvent(uint16_t v, bool down) { return down ? uint64_t(v) + 1 : 0x10000 - uint64_t(v); }

uint16_t Count(const Machine& m, int i) { return Rd16(&m.mem[kTimers[i].reg]); }

// The count after an over/underflow: T0/T1/T7/T8 from their reload
// register, GPT timers 0FFFFh down and 0 up (gpt.cpp may reload them).
uint16_t Restart(const Machine& m, int i, bool down) {
  if (down) return 0xFFFF;
  return kTimers[i].rel ? Rd16(&m.mem[kTimers[i].rel]) : 0;
}

void Overflow(Machine& m, int i, bool down, uint64_t cycle) {
  uint16_t v = Restart(m, i, down);
  Wr16(&m.mem[kTimers[i].reg], v);
  SetRequest(m, IcAddress(kTimers[i].vector));
  if (kTimers[i].gpt) {
    GptOverflow(m, i, down, cycle);
  } else {
    CapcomOverflow(m, i, cycle);
    CompareMatch(m, i, v, cycle);  // a reload onto a compare value
  }
}

// Nothing but the request and T3OTL/T6OTL follows an overflow: the count
// after n ticks can be worked out at once.
bool Plain(const Machine& m, int i) {
  return kTimers[i].gpt ? !GptOverflowWatched(m, i) : !HasCompare(m, i);
}

void AdvancePlain(Machine& m, int i, bool down, uint64_t n) {
  uint16_t v = Count(m, i);
  uint64_t first = TicksToEvent(v, down);
  if (n < first) {
    Wr16(&m.mem[kTimers[i].reg], uint16_t(down ? v - n : v + n));
    return;
  }
  n -= first;
  uint32_t start = Restart(m, i, down);
  uint64_t period = down ? 0x10000 : 0x10000 - start;
  uint64_t overflows = 1 + n / period;
  n %= period;
  Wr16(&m.mem[kTimers[i].reg], uint16_t(down ? start - n : start + n));
  SetRequest(m, IcAddress(kTimers[i].vector));
  if (kTimers[i].gpt) GptToggleOtl(m, i, overflows);
}

// n input ticks of timer i, the first at cycle `first`, `tick` states apart.
void Advance(Machine& m, int i, uint64_t n, uint64_t first, uint64_t tick) {
  bool down = TimerDown(m, i);
  if (Plain(m, i)) {
    AdvancePlain(m, i, down, n);
    return;
  }
  for (uint64_t done = 0; done < n;) {
    uint16_t v = Count(m, i);
    uint64_t d = TicksToEvent(v, down);
    uint64_t match = down || kTimers[i].gpt ? 0 : TicksToMatch(m, i, v);
    bool overflow = !(match && match < d);
    if (!overflow) d = match;
    if (n - done < d) {
      uint64_t k = n - done;
      Wr16(&m.mem[kTimers[i].reg], uint16_t(down ? v - k : v + k));
      return;
    }
    done += d;
    uint64_t at = first + (done - 1) * tick;
    if (overflow) {
      Overflow(m, i, down, at);
    } else {
      Wr16(&m.mem[kTimers[i].reg], uint16_t(v + d));
      CompareMatch(m, i, uint16_t(v + d), at);
    }
  }
}

bool IsTimerRegister(uint32_t w) {
  return (w >= A_T2 && w <= A_T1REL) || (w >= A_T2CON && w <= A_T6CON) || w == A_T01CON ||
         (w >= A_T7 && w <= A_T8REL) || w == A_T78CON || (w >= 0xFF22 && w <= 0xFF28) ||
         (w >= 0xFF52 && w <= 0xFF58) || (w >= 0xFE60 && w <= 0xFE9E);
}

}  // namespace

void SyncTimersTo(Machine& m, uint64_t cycle) {
  for (int i = 0; i < kTimerCount; ++i) {
    if (!(m.timersOn & (1u << i)) || cycle <= m.timerLast[i]) continue;
    uint64_t tick = TickStates(m, i);
    uint64_t n = (cycle - m.timerLast[i]) / tick;
    if (n == 0) continue;
    uint64_t first = m.timerLast[i] + tick;
    m.timerLast[i] += n * tick;  // the prescaler's remainder stays
    Advance(m, i, n, first, tick);
  }
}

void SyncTimers(Machine& m) { SyncTimersTo(m, m.cycles); }

void Bump(Machine& m, int i, uint64_t cycle) { Advance(m, i, 1, cycle, 1); }

void Reconsider(Machine& m, uint64_t cycle) {
  uint16_t on = 0;
  for (int i = 0; i < kTimerCount; ++i) {
    if (!Clocked(m, i)) continue;
    on = uint16_t(on | (1u << i));
    if (!(m.timersOn & (1u << i))) m.timerLast[i] = cycle;  // starts now
  }
  m.timersOn = on;
}

void PinChanged(Machine& m, int k, int bit, bool level, uint64_t cycle) {
  SyncTimersTo(m, cycle);
  CapcomEdge(m, k, bit, level, cycle);
  GptEdge(m, k, bit, level, cycle);
  Reconsider(m, cycle);  // a gate opened or closed
  PlanEvents(m);
}

uint64_t NextTimerEvent(const Machine& m, int wakeMode) {
  uint64_t next = UINT64_MAX;
  for (int i = 0; i < kTimerCount; ++i) {
    if (!(m.timersOn & (1u << i))) continue;
    const TimerDesc& t = kTimers[i];
    next = std::min(next, NextCompareEvent(m, i, wakeMode));
    uint16_t ic = Rd16(&m.mem[IcAddress(t.vector)]);
    if (wakeMode == 1 && !(ic & IC_IE)) continue;
    if (wakeMode == 2 && !IcAcceptable(m, ic)) continue;
    uint64_t due = m.timerLast[i] + TicksToEvent(Count(m, i), TimerDown(m, i)) * TickStates(m, i);
    next = std::min(next, due);
  }
  return next;
}

// The cycle of timer i's input tick number `ticks` from now (for capcom.cpp).
uint64_t TickCycle(const Machine& m, int i, uint64_t ticks) {
  return m.timerLast[i] + ticks * TickStates(m, i);
}

bool OnTimerRead(Machine& m, uint32_t w) {
  bool count = (w >= A_T2 && w <= A_T1) || w == A_T7 || w == A_T8;
  if (!count) return IsTimerRegister(w);
  if (m.timersOn) SyncTimers(m);
  return true;
}

bool OnTimerWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after) {
  if (!IsTimerRegister(w)) return false;
  // The time up to this write passes with the old contents.
  Wr16(&m.mem[w], before);
  SyncTimers(m);
  Wr16(&m.mem[w], after);
  // A timer written with a compare value matches as if it had stepped there.
  for (int i : {kT0, kT1, kT7, kT8})
    if (w == kTimers[i].reg) CompareMatch(m, i, after, m.cycles);
  Reconsider(m, m.cycles);
  PlanEvents(m);
  return true;
}

}  // namespace c167sim
