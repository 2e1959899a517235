// GPT1 and GPT2 beyond timer mode: gated and counter modes, T2/T4 as
// reload or capture registers of T3, T3OTL/T6OTL, CAPREL and T6SR.
//
// Inputs (port 3, from the stimulus or an output latch): T2IN P3.7,
// T3IN P3.6, T4IN P3.5, CAPIN P3.2, T0IN P3.0; T7IN is P2.15. The GPT2
// inputs on port 5 (T5IN, T6IN) and the external
// direction pins other than T3EUD (P3.4) are not modelled: T5/T6 gates
// read low, and only T3UDE turns a direction round (timers.cpp).
//   TxM 010/011  gated: counts the clock while TxIN is low/high;
//   TxM 001      counter: one tick per TxIN edge (TxI x01 rising, x10
//                falling, x11 both); T2/T4 with TxI = 1xx count the
//                transitions of T3OTL instead (the same edge codes), and
//                T5 with T5I = 1xx those of T6OTL;
//   TxM 100      T2/T4 reload: T3 := Tx at the selected edge of TxIN
//                (TxI 0xx) or T3OTL (1xx), with TxIR;
//   TxM 101      T2/T4 capture: Tx := T3 at the selected TxIN edge, TxIR.
// Every over/underflow of T3 (T6) toggles T3OTL (T6OTL, bit 10 of the
// control word); with TxOE (bit 9) the latch drives T3OUT P3.3 (T6OUT
// P3.1) through the port latch. A CAPIN edge selected by T5CON.CI (01
// rising, 10 falling, 11 both) copies T5 to CAPREL when T5SC is set,
// clears T5 when T5CLR is set, and sets CRIR. With T6SR every over/
// underflow of T6 reloads it from CAPREL; the CAPCOM timers in counter
// mode with TxI = 000 count T6's over/underflows.
#include "chip/sfr.h"
#include "sim/periph/periph.h"
#include "sim/periph/timers.h"

namespace c167sim {
namespace {

constexpr int kP3 = 1;  // the index of port 3 in kPorts
constexpr uint16_t TxOTL = 0x0400, TxOE = 0x0200, T6SR = 0x8000, T5SC = 0x8000, T5CLR = 0x4000;

// The port 3 bit of a GPT1 timer's input TxIN, or -1.
int InputBit(int i) { return i == kT2 ? 7 : i == kT3 ? 6 : i == kT4 ? 5 : -1; }

bool EdgeSelected(int sel, bool rising) { return sel & (rising ? 1 : 2); }

bool Running(const Machine& m, int i) { return TimerFields(m, i) & 0x40; }

uint16_t Con(const Machine& m, int i) { return Rd16(&m.mem[kTimers[i].con]); }

// T3OTL/T6OTL toggles; with TxOE it drives the timer's output pin.
bool ToggleOtl(Machine& m, int i, uint64_t cycle) {
  uint16_t con = uint16_t(Con(m, i) ^ TxOTL);
  Wr16(&m.mem[kTimers[i].con], con);
  bool level = con & TxOTL;
  if (con & TxOE) DriveLatch(m, kP3, i == kT3 ? 3 : 1, level, cycle);
  return level;
}

// An auxiliary timer of T3 whose event is a T3OTL transition.
bool OnOtl(const Machine& m, int j) {
  int mode = TimerMode(m, j);
  return (mode == 4 || (mode == 1 && Running(m, j))) && (TimerFields(m, j) & 4);
}

// The CAPCOM timers (and T5) that count T6's over/underflows.
bool CountsT6(const Machine& m, int j) {
  if (!Running(m, j) || TimerMode(m, j) != 1) return false;
  uint16_t sel = TimerFields(m, j) & 7;
  return j == kT5 ? (sel & 4) != 0 : sel == 0;
}

// T0 and T7 in counter mode with TxI = 001/010/011 count edges of their pins.
bool CountsPin(const Machine& m, int j, bool rising) {
  uint16_t sel = TimerFields(m, j) & 7;
  return Running(m, j) && TimerMode(m, j) == 1 && sel >= 1 && sel <= 3 && EdgeSelected(sel, rising);
}

constexpr int kT6Counters[] = {kT0, kT1, kT7, kT8, kT5};

}  // namespace

bool GptGateOpen(const Machine& m, int i) {
  int bit = InputBit(i);
  bool level = bit >= 0 && PinLevel(m, kP3, bit);
  return TimerMode(m, i) == 2 ? !level : level;
}

bool GptOverflowWatched(const Machine& m, int i) {
  uint16_t con = Con(m, i);
  if (i == kT3) return (con & TxOE) || OnOtl(m, kT2) || OnOtl(m, kT4);
  if (i == kT6) {
    if (con & (TxOE | T6SR)) return true;
    for (int j : kT6Counters)
      if (CountsT6(m, j)) return true;
  }
  return false;
}

void GptToggleOtl(Machine& m, int i, uint64_t times) {
  if ((i == kT3 || i == kT6) && (times & 1)) ToggleOtl(m, i, m.cycles);
}

void GptOverflow(Machine& m, int i, bool /*down*/, uint64_t cycle) {
  if (i == kT3) {
    bool rising = ToggleOtl(m, i, cycle);
    for (int j : {kT2, kT4}) {
      if (!OnOtl(m, j) || !EdgeSelected(TimerFields(m, j) & 3, rising)) continue;
      if (TimerMode(m, j) == 1) {
        Bump(m, j, cycle);
        continue;
      }
      Wr16(&m.mem[A_T3], Rd16(&m.mem[kTimers[j].reg]));
      SetRequest(m, IcAddress(kTimers[j].vector));
    }
  } else if (i == kT6) {
    bool rising = ToggleOtl(m, i, cycle);
    if (Con(m, i) & T6SR) Wr16(&m.mem[A_T6], Rd16(&m.mem[A_CAPREL]));
    for (int j : kT6Counters)
      if (CountsT6(m, j) && (j != kT5 || EdgeSelected(TimerFields(m, j) & 3, rising))) Bump(m, j, cycle);
  }
}

void GptEdge(Machine& m, int k, int bit, bool level, uint64_t cycle) {
  if (k == 0 && bit == 15 && CountsPin(m, kT7, level)) Bump(m, kT7, cycle);
  if (k != kP3) return;
  if (bit == 0 && CountsPin(m, kT0, level)) Bump(m, kT0, cycle);
  if (bit == 2) {
    uint16_t con = Con(m, kT5);
    if (!EdgeSelected((con >> 12) & 3, level)) return;
    if (con & T5SC) Wr16(&m.mem[A_CAPREL], Rd16(&m.mem[A_T5]));
    if (con & T5CLR) Wr16(&m.mem[A_T5], 0);
    SetRequest(m, A_CRIC);
    return;
  }
  for (int j : {kT2, kT3, kT4}) {
    if (InputBit(j) != bit) continue;
    uint16_t sel = TimerFields(m, j) & 7;
    if ((sel & 4) || !EdgeSelected(sel, level)) continue;
    switch (TimerMode(m, j)) {
      case 1:
        if (Running(m, j)) Bump(m, j, cycle);
        break;
      case 4:
        Wr16(&m.mem[A_T3], Rd16(&m.mem[kTimers[j].reg]));
        SetRequest(m, IcAddress(kTimers[j].vector));
        break;
      case 5:
        Wr16(&m.mem[kTimers[j].reg], Rd16(&m.mem[A_T3]));
        SetRequest(m, IcAddress(kTimers[j].vector));
        break;
      default: break;
    }
  }
}

}  // namespace c167sim
