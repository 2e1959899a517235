// Inside RUKG: the generator's own state, which no other unit reads: the
// register pool's bounds, the register cache, the relation last compared,
// the SFR aliases and the next label number.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "codegen/RUKG.h"

namespace RUKG {

// The registers expressions may take: NextReg to LastReg.
extern int16_t NextReg;
extern int16_t LastReg;
// The relation of the comparison last compiled (its jump is still to come).
extern int16_t LastOp;

// A register cache entry: the variable (level, adr) whose value a register
// holds, or none (level -1).
struct CacheKey {
  int32_t level = -1;
  int32_t adr = 0;
  bool operator==(const CacheKey&) const = default;
  bool Empty() const { return level < 0; }
  // A procedure's variable (level 2 and more): only these are looked up.
  bool InProcedure() const { return level > 0; }
};
inline CacheKey Key(const G_Item& x) { return CacheKey{x.level, x.adr}; }

// Regs[r]: the variable whose value register r holds.
extern std::array<CacheKey, 16> Regs;
// The SFR aliases declared so far, the latest first.
extern SFREqu* LEqu;
extern int32_t NextLab;

// How many holders each register has (0: free).
extern std::array<int16_t, 16> RegUsed;

// Takes a free register of the pool (one that caches nothing, if -op2 or
// more finds one).
void GetReg(int16_t& r);
// Gives back a register taken with GetReg for a step's own use. A register
// GetReg could not give (too many registers used) was never counted.
void FreeReg(int32_t r);
// Marks a value that does not fit in a word.
void TestRange(int32_t v);
// Makes x a value that code at this point can use: an element or field
// whose address is in a register (RegI) becomes its value in that register;
// a register variable of the current procedure read from another bank is
// fetched into a scratch register.
void Deref(G_Item& x);
// v is 0 (n = 0) or a 16-bit power of two, 2 to the n.
bool IsPot(int32_t& n, int32_t v);
// The comparisons of a FOR header keep their registers; a call inside one
// suspends that and resumes it (the old state is returned and given back).
bool SuspendForHead();
void ResumeForHead(bool was);
// Jumps to the label named target when the condition x is false; x's
// register is given back.
void FalseJumpTo(G_Item& x, const std::string& target);
// Places label L as a line of its own, its name alone (no colon).
void SetLabel(int32_t L);
// Read: waits until serial channel 0 has received a byte.
void Put_Read();
// Maps the RAM given by -rs/-re into its data pages.
void MapRAM();
// The vector table; from 0040h on only when the program can enable an
// interrupt.
void WriteVectors(bool interrupts = true);

}  // namespace RUKG
