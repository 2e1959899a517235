// c167sim: the peripherals (sim/periph): the interrupt system with the
// hardware traps and the stack checks, the serial channel with the
// watchdog, the timers and the ports. They act on the machine state that
// sim/cpu/machine.h declares.
#pragma once
#include <cstdint>
#include <string>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"

namespace c167sim {

// Serial channel and interrupt system (interrupts.cpp, serial.cpp).
void RxPull(Machine& m);                          // lets the next byte arrive
void OnRegisterRead(Machine& m, uint32_t a);      // side effects of reads
void AfterRegisterWrite(Machine& m, uint32_t a, uint16_t before, uint16_t after);
bool TakeInterrupt(Machine& m);                   // accepts a pending request
bool IdleWakeup(const Machine& m);                // a request with xxIE set is pending
bool AcceptablePending(const Machine& m);         // a request can be accepted now
bool IcAcceptable(const Machine& m, uint16_t ic); // this xxIC's request would be accepted
uint64_t NextIrqStep(const Machine& m, bool idle);  // next --irq that could wake a wait
void ServeWatchdog(Machine& m);                   // srvwdt
void TickIrqs(Machine& m);                        // raises --irq requests that are due
void TickTimed(Machine& m);                       // serial line and watchdog events due now
void PlanEvents(Machine& m);                      // sets m.nextEvent
// The serial line takes time: --baud, or the baud-rate generator runs (S0R).
bool LineTimed(const Machine& m);

// The ports and their direction registers, in the order of
// Machine::latch. Which pins each port really has is not modelled: all 16
// bits are pins.
struct PortDesc {
  uint32_t port, dir;
  int number;
};
inline constexpr PortDesc kPorts[kPortCount] = {
    {A_P2, A_DP2, 2}, {A_P3, A_DP3, 3}, {A_P7, A_DP7, 7}, {A_P8, A_DP8, 8}};

// Timers and ports (timers.cpp, ports.cpp). The On* functions return true
// when the address was theirs.
void SyncTimers(Machine& m);                      // brings the counts up to m.cycles
// The cycle of the next overflow or underflow of a running timer; wakeMode
// 1: only of timers whose request would end idle (xxIE set), 2: only of
// those whose request would be accepted now, 0: of all.
uint64_t NextTimerEvent(const Machine& m, int wakeMode);
bool OnTimerRead(Machine& m, uint32_t w);
bool OnTimerWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after);
bool OnPortWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after);
// Sets port k's register to what a read gives: the latch on output pins,
// the driven input level (Machine::pinIn) on the others.
void ShowPort(Machine& m, int k);
// A peripheral sets bit `bit` of port k's latch at `cycle` (a CAPCOM
// compare output, T3OUT/T6OUT); an output pin's change goes to --ports.
void DriveLatch(Machine& m, int k, int bit, bool level, uint64_t cycle);
// The level of pin `bit` of port k changed at `cycle`: capture inputs,
// counter inputs and gates (timers.cpp, capcom.cpp, gpt.cpp).
void PinChanged(Machine& m, int k, int bit, bool level, uint64_t cycle);

// The A/D converter (adc.cpp): conversions that ended by now deliver their
// results; the cycle of the next end (wakeMode as for NextTimerEvent).
void AdcSync(Machine& m);
uint64_t AdcNextEvent(const Machine& m, int wakeMode);
bool OnAdcRead(Machine& m, uint32_t w);
bool OnAdcWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after);

// The first access to each register that nothing models is told on
// m.cfg.notes (unmodelled.cpp).
void NoteRegisterAccess(Machine& m, uint32_t w, bool write);

// The PWM module (pwm.cpp), in the manner of the timers: PwmDrive gives
// the outputs POUT0..3 that PEN0..3 put on P7.0..P7.3 (XOR the latch).
void SyncPwm(Machine& m);
uint64_t NextPwmEvent(const Machine& m, int wakeMode);
bool OnPwmRead(Machine& m, uint32_t w);
bool OnPwmWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after);
uint16_t PwmDrive(const Machine& m);
// The SSC (ssc.cpp); SscPins: the pins of P3 whose levels it tells --vcd
// itself.
void SyncSsc(Machine& m);
uint64_t NextSscEvent(const Machine& m);
bool OnSscRead(Machine& m, uint32_t w);
bool OnSscWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after);
uint16_t SscPins(const Machine& m);
// What a peripheral puts on the output pins of a port, XOR their latch.
uint16_t PinDrive(const Machine& m, uint32_t port);

// Waits in place (idle, or an instruction that jumps to itself) until
// something can change the machine; ends the run when nothing can.
void Wait(Machine& m, bool idle);

// Hardware traps: Raise records one (TFR bit) for the current instruction;
// EnterTrap enters a pending one after it.
constexpr uint16_t TFR_STKOF = 0x4000, TFR_STKUF = 0x2000, TFR_UNDOPC = 0x0080,
                   TFR_PRTFLT = 0x0008, TFR_ILLOPA = 0x0004, TFR_ILLINA = 0x0002;
void Raise(Machine& m, uint16_t tfrBit, const std::string& why);
void EnterTrap(Machine& m);
// Software trap and interrupt entry: pushes PSW, CSP (segmented) and IP,
// then continues at the vector. Returns false when the stack overflowed.
bool EnterVector(Machine& m, uint32_t vectorAddr, uint16_t newPsw);

// One push and one pop, with the stack checks (also after add/sub on SP).
void Push(Machine& m, uint16_t v);
uint16_t Pop(Machine& m);
void CheckStackOverflow(Machine& m);
void CheckStackUnderflow(Machine& m);

}  // namespace c167sim
