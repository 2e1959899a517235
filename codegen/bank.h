// Inside RUKG: code that runs in another register bank than the current
// procedure's own: a write statement's spare bank, or the callee's bank
// while a call's actual parameters are evaluated. There the procedure's
// registers are memory at CP - 32, and its frame is reached through
// FrameReg instead of R0.
#pragma once

#include <cstdint>

#include "codegen/RUKG.h"

namespace RUKG {

extern bool Foreign;          // code runs in a bank above the procedure's own
extern int16_t HomeLastReg;   // LastReg of the procedure whose code this is
extern int32_t FrameReg;      // register that holds the frame pointer

// Enters a bank: the pool and cache are saved and start empty; expression
// code may use registers next to last. frameReady: FrameReg already holds
// the procedure's frame pointer (else it is fetched on first use).
void EnterBank(int16_t next, int16_t last, int32_t frameReg, bool frameReady);
// Leaves it: the pool is restored; the cache too when keepCache.
void LeaveBank(bool keepCache);
// How many banks above the procedure's own the code runs (0: its own).
int32_t BankDepth();
// The state before any compile: in the procedure's own bank.
void ResetBank();

// Register r := the address of a word of the procedure's own bank, which
// lies `down` bytes below CP when the code runs in the bank just above it
// (CP is read as a word of the SFR area, in page 3).
void BankAddress(int32_t r, int32_t down);
// Register r := that word (the banks lie in internal RAM, in page 3).
void BankWord(int32_t r, int32_t down);

// The register to address the frame with; in a write statement's bank the
// procedure's R0 is fetched into R0 the first time a frame slot is used.
int32_t FrameBase();
// FrameReg no longer holds the frame pointer (its register was changed).
void FrameLost();

// A register variable of the procedure, read from another bank: its value
// (or for a VAR parameter the value it points to) into a scratch register.
void Fetch(G_Item& x);

}  // namespace RUKG
