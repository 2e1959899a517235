// c167sim: what the timers (timers.cpp), the CAPCOM channels (capcom.cpp)
// and the GPT modes beyond timer mode (gpt.cpp) tell each other.
#pragma once
#include <cstdint>

#include "sim/cpu/machine.h"

namespace c167sim {

// Timer numbers, the index into Machine::timerLast and the bits of
// Machine::timersOn.
enum TimerId { kT0, kT1, kT2, kT3, kT4, kT5, kT6, kT7, kT8 };

struct TimerDesc {
  uint32_t reg;   // the count
  uint32_t con;   // control word
  int shift;      // where the timer's fields start in it
  uint32_t rel;   // reload register on overflow, or 0 (goes on from 0)
  int vector;
  // Input clock in timer mode = fCPU / 2^(TxI + base).
  int base;
  bool gpt;       // TxM has three bits and TxUD counts down
};
extern const TimerDesc kTimers[kTimerCount];

constexpr uint16_t IC_IR = 0x80, IC_IE = 0x40;

// The timer's control fields (TxI in bits 2..0, TxM from bit 3, TxR bit 6,
// TxUD bit 7), and its mode.
uint16_t TimerFields(const Machine& m, int i);
int TimerMode(const Machine& m, int i);
bool TimerDown(const Machine& m, int i);
void SetRequest(Machine& m, uint32_t ic);
// The level of pin `bit` of port k (an index into kPorts) as a read gives it.
bool PinLevel(const Machine& m, int k, int bit);

// timers.cpp: brings the clocked timers up to `cycle` (at most m.cycles);
// one input tick of timer i taken at `cycle` (counter modes, T6 for the
// CAPCOM timers); decides anew which timers count the clock.
void SyncTimersTo(Machine& m, uint64_t cycle);
void Bump(Machine& m, int i, uint64_t cycle);
void Reconsider(Machine& m, uint64_t cycle);
// The cycle of timer i's input tick number `ticks` from its last one.
uint64_t TickCycle(const Machine& m, int i, uint64_t ticks);

// capcom.cpp.
bool HasCompare(const Machine& m, int timer);
// Ticks from the count v of an up-counting CAPCOM timer to its next step
// onto a compare value before its overflow, or 0.
uint64_t TicksToMatch(const Machine& m, int timer, uint16_t v);
// The timer stepped, was reloaded or written to `value` at `cycle`.
void CompareMatch(Machine& m, int timer, uint16_t value, uint64_t cycle);
void CapcomOverflow(Machine& m, int timer, uint64_t cycle);
// The cycle of the next compare match of a channel on this timer whose
// request counts for wakeMode (as NextTimerEvent), or UINT64_MAX.
uint64_t NextCompareEvent(const Machine& m, int timer, int wakeMode);
void CapcomEdge(Machine& m, int k, int bit, bool level, uint64_t cycle);

// gpt.cpp.
bool GptGateOpen(const Machine& m, int i);
// An over- or underflow of T3 or T6 has more effects than the request:
// T3OTL/T6OTL, the auxiliary timers' reload, T6SR, counting CAPCOM timers.
bool GptOverflowWatched(const Machine& m, int i);
void GptOverflow(Machine& m, int i, bool down, uint64_t cycle);
void GptToggleOtl(Machine& m, int i, uint64_t times);
void GptEdge(Machine& m, int k, int bit, bool level, uint64_t cycle);

}  // namespace c167sim
