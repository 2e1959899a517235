// c167sim: the board's signals as a Value Change Dump (--vcd, vcd.cpp).
// The run loop and the peripherals tell it what changed; it writes the
// changes in time order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/cpu/machine.h"

namespace c167sim {

// Writes the header (timescale from --clock, one variable per port pin and
// direction, the serial lines, the interrupt request flags, the SFRs named
// in `sfrs`) and the values at reset. False, with `err`, for a name that is
// no SFR.
bool VcdStart(Machine& m, const std::vector<std::string>& sfrs, std::string& err);
// Notes the pins, request flags and named SFRs that differ from what the
// file shows, at the current cycle.
void VcdSample(Machine& m);
// A peripheral changed pin `bit` of port k (an index into kPorts) at
// `cycle`, which may lie before the current one (a compare match found
// when the timers are brought up to date).
void VcdPin(Machine& m, int k, int bit, uint64_t cycle);
// One frame on TXD0 or RXD0: `bits` bit times in `frame` states (start
// bit, 8 data bits LSB first, stop bits). A byte written to S0TBUF now
// starts when the line is free, now or after the frames before it; a
// received byte's frame ends at cycle `end`.
void VcdSent(Machine& m, uint8_t byte, uint64_t frame, int bits);
void VcdReceived(Machine& m, uint8_t byte, uint64_t end, uint64_t frame, int bits);
// A pin of a port (its register's address) that a peripheral changed at
// `cycle`, which may lie a little before the current one.
void VcdPinLevel(Machine& m, uint64_t cycle, uint32_t port, int bit, int level);
// Writes what is still held and the time at which the run ended.
void VcdFinish(Machine& m);

}  // namespace c167sim
