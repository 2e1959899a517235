// Code in another register bank than the current procedure's.
#include "codegen/bank.h"

#include "codegen/emit.h"
#include "codegen/internal.h"

namespace RUKG {

bool Foreign = false;
int16_t HomeLastReg = 15;
int32_t FrameReg = 0;

namespace {

struct Saved {
  std::array<int16_t, 16> used;
  std::array<CacheKey, 16> regs;
  int16_t next, last;
};
Saved home;
bool frameReady = true;

}  // namespace

// Items of the procedure are now reached from the bank above its own.
void EnterBank(int16_t next, int16_t last, int32_t frameReg, bool ready) {
  home = Saved{RegUsed, Regs, NextReg, LastReg};
  HomeLastReg = LastReg;
  Foreign = true;
  for (int i = 1; i < 16; ++i) {
    RegUsed[i] = 0;
    Regs[i] = CacheKey{};
  }
  NextReg = next;
  LastReg = last;
  FrameReg = frameReg;
  frameReady = ready;
}

// Back in the procedure's own bank, nothing saved.
void ResetBank() {
  Foreign = false;
  HomeLastReg = 15;
  FrameReg = 0;
  home = Saved{};
  frameReady = true;
}

// Items are reached from the procedure's own bank again.
void LeaveBank(bool keepCache) {
  RegUsed = home.used;
  if (keepCache) Regs = home.regs;
  else Regs.fill(CacheKey{});
  NextReg = home.next;
  LastReg = home.last;
  Foreign = false;
  FrameReg = 0;
  frameReady = true;
}

// Rr := CP - below.
void BankAddress(int32_t r, int32_t below) {
  Extp();
  Emit("mov", {R(r), "CP"});
  Emit("sub", {R(r), Imm(below)});
}

// Rr := the word at CP - below.
void BankWord(int32_t r, int32_t below) {
  BankAddress(r, below);
  Extp();
  Emit("mov", {R(r), Ind(r)});
}

// The register through which frame items are addressed here.
int32_t FrameBase() {
  if (!frameReady) {
    // The procedure's R0 is the first word of its bank, just below CP.
    frameReady = true;
    BankWord(0, 32);
  }
  return FrameReg;
}

// The frame pointer must be fetched again before the next frame item.
void FrameLost() {
  if (Foreign) frameReady = false;
}

// x, a register variable of the procedure seen from another bank, becomes its
// value in a scratch register.
void Fetch(G_Item& x) {
  if (!Foreign || !SmallProc || x.level == 0 || x.level != curlev) return;
  if (!InRegister(x) && x.mode != VarParam) return;
  // (A scratch register of this bank is counted in its pool; the
  // procedure's own registers never are.)
  if (x.reg <= HomeLastReg || x.reg > 15 || RegUsed[x.reg] != 0) return;
  const bool indirect = x.mode == VarParam;
  int16_t t;
  GetReg(t);
  BankWord(t, 32 - 2 * x.reg);
  if (indirect) Emit("mov", {R(t), Ind(t)});
  if (x.mode != RegI) {
    x.mode = InReg;
    Settle(x);
  }
  x.reg = t;
  Regs[t] = CacheKey{};
}

}  // namespace RUKG
