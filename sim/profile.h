// c167sim: where a run's states go, for --profile and --coverage
// (sim/profile.cpp collects, profile_report.cpp and coverage.cpp write).
//
// Every state of the run goes to one code address: an instruction's own
// states and the waiting of idle or a jump to itself to that instruction,
// an interrupt's entry to its vector, the pipeline's filling at reset to
// the first instruction. So the addresses' states add up to the run's
// states, and so do the procedures' and the lines' built from them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/cpu/machine.h"

namespace c167sim {

// What one code address collected.
struct AddrCounts {
  uint64_t states = 0;  // states spent there
  uint64_t runs = 0;    // times the instruction there was executed
  uint64_t taken = 0;   // a conditional jump: times it jumped
};

// A procedure (a piece of code from its first address to the next one's).
//   calls   entries: a call to its address, a jump into it from other
//           code (the start-up's jump to the main body, a vector's jump
//           to its interrupt procedure), an interrupt entry at a vector
//   total   states while it was active (on the call stack), without the
//           interrupt procedures that interrupted it, recursion once
struct ProcCounts {
  std::string name;
  uint64_t calls = 0, total = 0;
};

// One interrupt or trap vector: its procedure's durations (from the
// acceptance to the end of its reti) and the latencies from the request
// flag to the acceptance (interrupts only).
struct VectorCounts {
  uint64_t count = 0, shortest = UINT64_MAX, longest = 0, sum = 0;
  uint64_t latencies = 0, latShort = UINT64_MAX, latLong = 0, latSum = 0;
  uint32_t handler = UINT32_MAX;  // start of the procedure it ran, if it left the vector
};

// Starts collecting for a run of m (after Reset). latency: also watch the
// request flags (the profile; coverage needs only the addresses).
void ProfileStart(const Machine& m, const std::map<uint32_t, std::string>& names, bool latency);
// True while a run collects: the run loop then steps carefully.
bool Profiling();
// After every careful step of the run.
void ProfileStep(Machine& m);
// Before the step may accept an interrupt: notes request flags set now.
void ProfileRequests(const Machine& m);
// At the end of the run: closes the procedures still active.
void ProfileFinish(const Machine& m);

const std::unordered_map<uint32_t, AddrCounts>& AddressCounts();
// Procedures by their first address (names given, or found as call targets).
const std::map<uint32_t, ProcCounts>& ProcedureCounts();
// The first address of the procedure that holds addr (UINT32_MAX: none).
uint32_t ProcedureAt(uint32_t addr);
const std::map<int, VectorCounts>& VectorTable();

// A conditional jump or call: one that may go on behind itself or elsewhere.
bool IsConditional(const Decoded& d);

}  // namespace c167sim
