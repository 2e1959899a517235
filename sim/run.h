// c167sim: the run loop (sim/run.cpp): one step at a time or fast while
// nothing needs care, and the end of a run with its message.
#pragma once
#include <cstdint>
#include <string>

#include "sim/cpu/machine.h"

namespace c167sim {

// Executes one instruction (or one interrupt or trap entry, or idle time).
void Step(Machine& m);
// Runs fast while nothing needs the careful step (up to --max and the next
// --irq request); returns at once when something does. A decoded record
// made stale ends it too: the debugger stops there so, and it stops its
// fast runs at stepLimit (a snapshot due).
void FastSteps(Machine& m, uint64_t stepLimit = UINT64_MAX);
// Steps until the run stops; returns the exit status.
int Run(Machine& m);

// Stops the run with a status and a message; Where names an address by its
// source line (or the address alone for a program without lines).
void Stop(Machine& m, int status, const std::string& message);
std::string Where(const Machine& m, uint32_t addr);
// "file:line: what (source text)" for the instruction at addr.
std::string Located(const Machine& m, uint32_t addr, const std::string& what);
// At a loop on itself: is it the stop of a failed run-time check? Then the
// run has stopped (status 5) with the line the program sent.
bool CheckStopAt(Machine& m);

}  // namespace c167sim
