// Code in another register bank than the current procedure's.
#include "codegen/bank.h"

#include <vector>

#include "codegen/emit.h"
#include "codegen/internal.h"

namespace RUKG {

bool Foreign = false;
int16_t HomeLastReg = 15;
int32_t FrameReg = 0;

namespace {

// The state of the bank below, restored when the code returns to it. A
// function call inside a write statement or inside another call's actual
// parameters enters a bank above a bank that is already foreign.
struct Saved {
  std::array<int16_t, 16> used;
  std::array<CacheKey, 16> regs;
  int16_t next, last;
  int32_t frameReg;
  bool frameReady;
};
std::vector<Saved> below;
bool frameReady = true;

}  // namespace

int32_t BankDepth() { return static_cast<int32_t>(below.size()); }

// Items of the procedure are now reached from the bank above its own.
void EnterBank(int16_t next, int16_t last, int32_t frameReg, bool ready) {
  below.push_back(Saved{RegUsed, Regs, NextReg, LastReg, FrameReg, frameReady});
  if (below.size() == 1) HomeLastReg = LastReg;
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
  below.clear();
  frameReady = true;
}

// Items are reached from the procedure's own bank again.
void LeaveBank(bool keepCache) {
  if (below.empty()) return;
  const Saved home = below.back();
  below.pop_back();
  RegUsed = home.used;
  if (keepCache) Regs = home.regs;
  else Regs.fill(CacheKey{});
  NextReg = home.next;
  LastReg = home.last;
  Foreign = !below.empty();
  FrameReg = home.frameReg;
  frameReady = home.frameReady;
}

// Rr := CP - down, counted from the procedure's own bank: the banks above
// it lie 32 bytes each further up.
void BankAddress(int32_t r, int32_t down) {
  Extp();
  Emit("mov", {R(r), "CP"});
  Emit("sub", {R(r), Imm(down + 32 * (BankDepth() - 1))});
}

// Rr := that word of the procedure's bank.
void BankWord(int32_t r, int32_t down) {
  BankAddress(r, down);
  Extp();
  Emit("mov", {R(r), Ind(r)});
}

// The register through which frame items are addressed here.
int32_t FrameBase() {
  if (!frameReady) {
    // The procedure's R0 is the first word of its bank, below CP.
    frameReady = true;
    BankWord(FrameReg, 32);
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
