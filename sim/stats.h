// c167sim: where the states of a run go (sim/stats.cpp): instructions
// executed apart from waiting, the time in interrupt procedures, and the
// --stats report.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "asm/program.h"
#include "sim/cpu/machine.h"

namespace c167sim {

// Instructions executed: the steps without interrupt entries and waiting.
uint64_t Executed(const Machine& m);
// An interrupt was accepted at state `start` with SP at `sp` before its entry.
void OpenInterruptAt(Machine& m, uint16_t sp, uint64_t start);
// Ends the interrupt procedures whose reti has brought SP back up to where
// it was before their entry.
void CloseInterrupts(Machine& m);
// States spent in interrupt procedures, an unfinished one up to now.
uint64_t InterruptStates(const Machine& m);

// "--max-time SECONDS": a positive decimal number of seconds.
std::optional<double> ParseSeconds(const std::string& s);
// The states of `seconds` at `clockHz`, at least 1.
uint64_t SecondsToStates(double seconds, uint32_t clockHz);

// The --stats report on `out`.
void PrintStats(std::FILE* out, const Machine& m, const Program& p);

}  // namespace c167sim
