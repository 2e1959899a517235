// c167sim: operand access and flags for the byte executor (internal to
// exec*.cpp). Kept inline: these run for nearly every instruction.
#pragma once
#include "chip/instructions.h"
#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/flash.h"
#include "sim/periph/periph.h"
#include "sim/run.h"

namespace c167sim::cpu {

#define C167SIM_HOT [[gnu::always_inline]] inline

constexpr uint16_t kAllFlags = F_N | F_C | F_V | F_Z | F_E;

// Rk of the current bank, as a physical address: word or byte register.
C167SIM_HOT uint32_t RegW(const Machine& m, int k) { return uint16_t(m.cp + 2 * k); }
C167SIM_HOT uint32_t RegB(const Machine& m, int k) { return uint16_t(m.cp + k); }
template <bool B> C167SIM_HOT uint32_t Reg(const Machine& m, int k) { return B ? RegB(m, k) : RegW(m, k); }

// Where a "reg" field points: a GPR (F0..FF) or an SFR (an ESFR under extr).
template <bool B> C167SIM_HOT uint32_t RegField(const Machine& m, uint8_t rr) {
  if (rr >= 0xF0) return Reg<B>(m, rr & 15);
  return isa::RegAddress(rr, m.extLeft > 0 && m.extReg);
}

// Where a "bitoff" field points: bit-addressable RAM, an SFR (ESFR under
// extr) or a GPR.
C167SIM_HOT uint32_t BitField(const Machine& m, uint8_t q) {
  if (q < 0xF0) return isa::BitWordAddress(q, m.extLeft > 0 && m.extReg);
  return RegW(m, q & 15);
}

void OddAccess(Machine& m, uint32_t a);  // raises the odd-address trap

// The states of operand accesses beyond the minimum time (timing.h): a
// read where the area charges one; a write over the bus controller only
// while the code comes through it too (else the write overlaps).
C167SIM_HOT void ReadCost(Machine& m, uint32_t a, int word) {
  m.cycles += m.t.read[m.t.area[a >> kBlockBits]][word];
}
C167SIM_HOT void WriteCost(Machine& m, uint32_t a, int word) {
  uint8_t ar = m.t.area[a >> kBlockBits];
  if (ar >= AR_Xram && m.t.area[m.at >> kBlockBits] >= AR_Xram) [[unlikely]] m.cycles += m.t.write[ar][word];
}
// An explicit write to an SFR: the next instruction's pipeline sees it.
C167SIM_HOT void SfrWritten(Machine& m, uint32_t a) {
  uint32_t w = a & ~1u;
  m.t.hz |= uint8_t(HZ_SfrWrite | (w == A_PSW ? HZ_PswWrite : 0) | (w == A_SP ? HZ_SpWrite : 0));
}
// A conditional jump right after an explicit write to PSW waits a state.
C167SIM_HOT void PswJustWritten(Machine& m, int cc) {
  if ((m.t.hzPrev & HZ_PswWrite) && cc != 0) [[unlikely]] m.cycles += 1;
}
// A taken jmpa/jmpr/jb/jbc/jnb/jnbs: 2 states more unless the jump cache
// holds its target.
C167SIM_HOT void TakenJump(Machine& m, uint32_t target) {
  if (m.t.jumpCached != m.at) [[unlikely]] CachedJump(m, target);
}

C167SIM_HOT uint16_t LoadW(Machine& m, uint32_t a) {
  if (a & 1) [[unlikely]] {
    OddAccess(m, a);
    return 0;
  }
  ReadCost(m, a, 1);
  if (InSfrArea(a) || m.tracing || a < g_flashReadTop) [[unlikely]] {
    if (InSfrArea(a)) SfrRead(m, a);
    return ReadWord(m, a);
  }
  return Rd16(&m.mem[a]);
}

C167SIM_HOT uint16_t LoadB(Machine& m, uint32_t a) {
  ReadCost(m, a, 0);
  if (InSfrArea(a) || m.tracing || a < g_flashReadTop) [[unlikely]] {
    if (InSfrArea(a)) SfrRead(m, a);
    return ReadByte(m, a);
  }
  return m.mem[a];
}

template <bool B> C167SIM_HOT uint16_t Load(Machine& m, uint32_t a) { return B ? LoadB(m, a) : LoadW(m, a); }

// An indirect read ([Rw], [Rw+], [Rw+#d]): from internal RAM right after
// an instruction that stepped a pointer register, a state more.
template <bool B> C167SIM_HOT uint16_t LoadInd(Machine& m, uint32_t a) {
  if (m.t.hzPrev & HZ_AutoStep) [[unlikely]] m.cycles += a - 0xF600u < 0x800u;
  return Load<B>(m, a);
}

// Plain memory writes mark the decoded record (programs may write code).
C167SIM_HOT void StoreW(Machine& m, uint32_t a, uint16_t v) {
  if (a & 1) [[unlikely]] {
    OddAccess(m, a);
    return;
  }
  WriteCost(m, a, 1);
  if (InSfrArea(a) || m.tracing || a < g_flashWriteTop) [[unlikely]] {
    if (InSfrArea(a)) SfrWritten(m, a);
    WriteWord(m, a, v);
    return;
  }
  Wr16(&m.mem[a], v);
  Invalidate(m, a);
}

C167SIM_HOT void StoreB(Machine& m, uint32_t a, uint8_t v) {
  WriteCost(m, a, 0);
  if (InSfrArea(a) || m.tracing || a < g_flashWriteTop) [[unlikely]] {
    if (InSfrArea(a)) SfrWritten(m, a);
    WriteByte(m, a, v);
    return;
  }
  m.mem[a] = v;
  Invalidate(m, a);
}

template <bool B> C167SIM_HOT void Store(Machine& m, uint32_t a, uint16_t v) {
  if (B) StoreB(m, a, uint8_t(v));
  else StoreW(m, a, v);
}

// Register reads and writes: the bank is internal RAM, never odd, never an
// SFR; a write must still reach the trace and the decoded code in RAM.
template <bool B> C167SIM_HOT uint16_t GetR(const Machine& m, int k) {
  return B ? m.mem[RegB(m, k)] : Rd16(&m.mem[RegW(m, k)]);
}
template <bool B> C167SIM_HOT void SetR(Machine& m, int k, uint16_t v) {
  uint32_t a = Reg<B>(m, k);
  if (m.tracing || m.ramCode) [[unlikely]] {
    if (B) WriteByte(m, a, uint8_t(v));
    else WriteWord(m, a, v);
    return;
  }
  if (B) m.mem[a] = uint8_t(v);
  else Wr16(&m.mem[a], v);
}

C167SIM_HOT uint32_t Data(const Machine& m, uint16_t a) { return DataAddress(m, a); }

C167SIM_HOT void SetFlags(Machine& m, uint16_t mask, uint16_t f) {
  uint8_t* p = &m.mem[A_PSW];
  uint16_t v = uint16_t((Rd16(p) & ~mask) | f);
  if (m.tracing) [[unlikely]] WriteWord(m, A_PSW, v);
  else Wr16(p, v);
}

template <bool B> constexpr uint32_t kMask = B ? 0xFFu : 0xFFFFu;
template <bool B> constexpr uint32_t kTop = B ? 0x80u : 0x8000u;

// Z and N of a result, E of a source: the flags of a move.
template <bool B> C167SIM_HOT uint16_t MoveFlags(uint32_t v) {
  v &= kMask<B>;
  return uint16_t((v == 0 ? F_Z : 0) | ((v & kTop<B>) ? F_N : 0) | (v == kTop<B> ? F_E : 0));
}

// The two-operand operations: add addc sub subc cmp xor and or. Sets the
// flags; returns the result (cmp: the first operand, not to be written).
template <bool B> C167SIM_HOT uint16_t Alu(Machine& m, int op, uint32_t a, uint32_t b) {
  constexpr uint32_t mask = kMask<B>, top = kTop<B>;
  uint16_t psw = Rd16(&m.mem[A_PSW]);
  uint32_t r = 0;
  uint16_t f = b == top ? F_E : 0;
  uint32_t c = (psw & F_C) ? 1 : 0;
  switch (op) {
    case 0: case 1:
      r = a + b + (op == 1 ? c : 0);
      if (r > mask) f |= F_C;
      if (~(a ^ b) & (a ^ r) & top) f |= F_V;
      break;
    case 2: case 3: case 4:
      if (op != 3) c = 0;
      r = a - b - c;
      if (a < b + c) f |= F_C;
      if ((a ^ b) & (a ^ r) & top) f |= F_V;
      break;
    case 5: r = a ^ b; break;
    case 6: r = a & b; break;
    default: r = a | b; break;
  }
  r &= mask;
  if (r == 0 && ((op != 1 && op != 3) || (psw & F_Z))) f |= F_Z;  // addc/subc: Z of the chain
  if (r & top) f |= F_N;
  uint16_t v = uint16_t((psw & ~kAllFlags) | f);
  if (m.tracing) [[unlikely]] WriteWord(m, A_PSW, v);
  else Wr16(&m.mem[A_PSW], v);
  return uint16_t(op == 4 ? a : r);
}

// Conditions by the low five PSW bits (N C V Z E): bit (psw & 31) of
// kCondTable[cc] tells whether cc holds.
constexpr uint32_t CondMask(int cc) {
  uint32_t mask = 0;
  for (int p = 0; p < 32; ++p) {
    bool n = p & F_N, c = p & F_C, v = p & F_V, z = p & F_Z, e = p & F_E;
    bool t = false;
    switch (cc) {
      case 0x0: t = true; break;
      case 0x1: t = !z && !e; break;
      case 0x2: t = z; break;
      case 0x3: t = !z; break;
      case 0x4: t = v; break;
      case 0x5: t = !v; break;
      case 0x6: t = n; break;
      case 0x7: t = !n; break;
      case 0x8: t = c; break;
      case 0x9: t = !c; break;
      case 0xA: t = !z && n == v; break;
      case 0xB: t = z || n != v; break;
      case 0xC: t = n != v; break;
      case 0xD: t = n == v; break;
      case 0xE: t = !c && !z; break;
      default: t = c || z; break;
    }
    if (t) mask |= 1u << p;
  }
  return mask;
}

C167SIM_HOT bool CondTrue(const Machine& m, int cc) {
  static constexpr uint32_t kTable[16] = {
      CondMask(0), CondMask(1), CondMask(2),  CondMask(3),  CondMask(4),  CondMask(5),
      CondMask(6), CondMask(7), CondMask(8),  CondMask(9),  CondMask(10), CondMask(11),
      CondMask(12), CondMask(13), CondMask(14), CondMask(15)};
  return (kTable[cc & 15] >> (m.mem[A_PSW] & 31)) & 1;
}

// A jump inside the current segment (or to a full address): checks the
// target; `mayWait` makes a jump to itself a wait.
void JumpChecked(Machine& m, uint32_t target, bool mayWait);
C167SIM_HOT void JumpTo(Machine& m, uint32_t target, bool mayWait) {
  if ((target & 1) || m.trapBits || (mayWait && target == m.at) || m.dec[target >> 1].kind == K_None)
    [[unlikely]] {
    JumpChecked(m, target, mayWait);
    return;
  }
  m.ip = target;
}
C167SIM_HOT void JumpIp(Machine& m, uint16_t ip, bool mayWait) {
  JumpTo(m, (m.at & 0xFF0000u) | ip, mayWait);
}

// The rarer instructions (exec_ops.cpp).
void MulDiv(Machine& m, const Decoded& d);
void Shift(Machine& m, const Decoded& d);
void Prior(Machine& m, const Decoded& d);
void BitOp(Machine& m, const Decoded& d);
void Flow(Machine& m, const Decoded& d);   // calls, returns, traps, stack, scxt
void System(Machine& m, const Decoded& d); // prefixes, protected instructions, bad codes

}  // namespace c167sim::cpu
