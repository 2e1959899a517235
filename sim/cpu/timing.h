// c167sim: the chip's timing beyond an instruction's minimum time
// (sim/cpu/timing.cpp). Where code and data sit (on-chip ROM, internal RAM,
// XRAM, the external bus) and what a fetch or an operand access there
// costs, from BUSCON0 and SYSCON, which the board's reset configuration
// loads; the jump cache; the pipeline's extra states. Every state a run
// takes is added to Machine::cycles: the instruction's minimum time and
// its fetch in the executor's Begin, a taken jump, operand accesses and
// the pipeline's extra states in the executor, interrupt and trap entries
// in sim/periph, the repeats of a waiting instruction in Wait.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace c167sim {

struct Machine;
struct Decoded;

// Where an access goes, for each 4 KB block of the address space.
enum Area : uint8_t {
  AR_Chip,  // internal RAM and the SFRs: data at no extra cost, code 4 or 6 states slower
  AR_Rom,   // on-chip ROM/flash: code at the minimum time, operand reads 2 states more
  AR_Xram,  // on-chip XRAM, through the bus controller: a 2-state 16-bit bus cycle
  AR_Bus,   // the external bus: the cycle BUSCON0 gives
  AR_Count
};
constexpr int kBlockBits = 12;
constexpr uint32_t kBlocks = (1u << 24) >> kBlockBits;

// What an instruction leaves for the next one's pipeline (Timing::hz).
enum : uint8_t {
  HZ_AutoStep = 1,  // it stepped a pointer register ([Rw+], [-Rw])
  HZ_SfrWrite = 2,  // it wrote an SFR or ESFR
  HZ_PswWrite = 4,  // it wrote PSW as an operand
  HZ_SpWrite = 8,   // it wrote SP as an operand
  HZ_Flags = 16,    // it set the flags as its result's side effect
};

// The hazards each kind of decoded instruction leaves (HZ_AutoStep, HZ_Flags).
extern const std::array<uint8_t, 256> kKindHazards;

struct Timing {
  uint8_t area[kBlocks] = {};
  // Extra states by area: of the fetch of a 2- or 4-byte instruction; of a
  // byte or word operand read; of a byte or word write while the code
  // comes through the bus controller too (else the write overlaps).
  uint8_t fetch[AR_Count][2] = {};
  uint8_t read[AR_Count][2] = {};
  uint8_t write[AR_Count][2] = {};
  uint32_t jumpCached = 1;  // the jump whose target the jump cache holds (1: none)
  uint8_t hz = 0;           // hazards of the instruction running
  uint8_t hzPrev = 0;       // and of the one before it
};

// The boards c167sim knows (--board): the reset configuration of BUSCON0
// and SYSCON and the size of the on-chip ROM. Board 0 is the default.
int BoardNumber(const std::string& name);  // -1: no such board
const char* BoardName(int board);
extern const char* const kBoardList;      // "rom, ext16, ..." for messages

// At reset: BUSCON0 and SYSCON as the board's configuration pins load them,
// the jump cache empty.
void ResetTiming(Machine& m);
// After a write to BUSCON0 or SYSCON: the areas and their costs again.
void BusChanged(Machine& m);
// The extra states of one operand read of `bytes` (1 or 2) at `addr`, for
// memory models that sit behind the bus (a flash at a chip select).
uint32_t ReadStates(const Machine& m, uint32_t addr, int bytes);

// A taken jmpa/jmpr/jb/jbc/jnb/jnbs: 2 states more unless the jump cache
// holds its target; the cache then holds it.
void CachedJump(Machine& m, uint32_t target);
// Any other taken jump or call: the pipeline refills from the target.
uint32_t TargetStates(Machine& m, uint32_t target);
// jmps, calls, rets, trap, reti and interrupt entries empty the cache.
inline void ForgetJumps(Timing& t) {
  t.jumpCached = 1;
  t.hz = 0;
}
// The pipeline's extra states of an SFR read (after an SFR write, PSW
// after a flag update).
void SfrRead(Machine& m, uint32_t a);
// The states of one more repeat of a waiting instruction (a jump to itself
// that the jump cache serves, or idle).
uint64_t RepeatStates(const Machine& m, const Decoded& d, bool idle);

}  // namespace c167sim
