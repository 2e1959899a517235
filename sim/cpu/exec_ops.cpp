// The byte executor: multiply and divide, shifts, bits, calls and returns,
// the stack, prefixes and the protected instructions.
#include "sim/cpu/cpu.h"

namespace c167sim::cpu {
namespace {

void SetMd(Machine& m, uint32_t v) {
  WriteWord(m, A_MDL, uint16_t(v));
  WriteWord(m, A_MDH, uint16_t(v >> 16));
}

// Flags of a 16-bit result, Z and N only: 0 gives Z, 8000h gives N. Callers OR in C and V
// themselves.
uint16_t ZN(uint16_t r) { return uint16_t((r == 0 ? F_Z : 0) | ((r & 0x8000) ? F_N : 0)); }

// The word a bit instruction works on, read without side effects (setting
// or clearing S0RIR must not let the next byte arrive) or, for the tests
// of jb/jnb/jbc/jnbs, as a read.
uint16_t BitWord(Machine& m, uint32_t a, bool asRead) { return asRead ? ReadWord(m, a) : PeekWord(m, a); }

// The flags of bset/bclr/jbc/jnbs: N the old bit, Z its negation.
void OldBitFlags(Machine& m, bool old) { SetFlags(m, kAllFlags, old ? F_N : F_Z); }

void BitPair(Machine& m, const Decoded& d) {
  uint32_t srcAddr = BitField(m, d.n), dstAddr = BitField(m, d.m);
  // d.w packs both bit numbers, source in the upper nibble: 3Ah copies from bit 3 to bit 10.
  int sbit = (d.w >> 4) & 15, dbit = d.w & 15;
  bool s = (PeekWord(m, srcAddr) >> sbit) & 1;
  uint16_t word = PeekWord(m, dstAddr);
  bool t = (word >> dbit) & 1;
  bool r = t;
  uint16_t f = 0;
  switch (d.sub) {
    case 0: r = s; f = s ? F_N : F_Z; break;            // bmov: flags of the moved bit
    case 1: r = !s; f = s ? F_Z : F_N; break;           // bmovn
    default:
      // band, bor, bxor, bcmp: C = AND, V = OR, Z = NOR, N = XOR of the bits
      f = uint16_t(((s && t) ? F_C : 0) | ((s || t) ? F_V : 0) | ((!s && !t) ? F_Z : 0) |
                   ((s != t) ? F_N : 0));
      // For bcmp r is just t, and the return below leaves before the store, so only the flags
      // change.
      r = d.sub == 2 ? (s && t) : d.sub == 3 ? (s || t) : d.sub == 4 ? (s != t) : t;
      break;
  }
  SetFlags(m, kAllFlags, f);
  if (d.sub == 5) return;
  uint16_t mask = uint16_t(1u << dbit);
  StoreW(m, dstAddr, r ? uint16_t(word | mask) : uint16_t(word & ~mask));
}

// m.ip already points past the call, so it is the return address. Only its low 16 bits are pushed;
// an intersegment call must push the segment beforehand.
void Call(Machine& m, uint32_t target) {
  Push(m, uint16_t(m.ip));
  JumpTo(m, target, false);
}

// Returns to IP `ip` in segment `seg`.
void Return(Machine& m, uint32_t seg, uint16_t ip) {
  uint32_t target = (seg & 0xFF) << 16 | ip;
  JumpTo(m, target, false);
  // Taken from m.ip after the jump, so that CSP matches the segment now executing.
  Wr16(&m.mem[A_CSP], uint16_t(m.ip >> 16));
}

void Prefix(Machine& m, const Decoded& d) {
  m.extLeft = d.n;
  // Takes execution out of the fast loop, since the override must be applied to, and expire after,
  // the next d.n instructions.
  m.attention = true;
  if (d.kind == K_Atomic) {
    m.extPage = m.extSeg = false;
    m.extReg = d.sub == 1;
    return;
  }
  bool seg = d.sub == 2 || d.sub == 4;
  uint32_t base = d.kind == K_ExtR ? GetR<false>(m, d.m) : d.w;
  m.extSeg = seg;
  m.extPage = !seg;
  m.extReg = d.sub >= 4;
  // DataAddress shifts a segment by 16 and a page by 14, so 8 and 10 bits keep the result inside
  // the 24-bit space: page 3FFh starts at FFC000h.
  m.extBase = base & (seg ? 0xFFu : 0x3FFu);
}

}  // namespace

// Products go to MDH:MDL as 32 bits. Divisions take MDL, or MDH:MDL for the long forms, and leave
// the quotient in MDL and the remainder in MDH: 100000 / 300 gives 333 and 100.
void MulDiv(Machine& m, const Decoded& d) {
  if (d.kind == K_Mul) {
    uint16_t a = GetR<false>(m, d.n), b = GetR<false>(m, d.m);
    uint32_t p;
    bool over;
    if (d.sub) {
      int32_t sp = int32_t(int16_t(a)) * int16_t(b);
      p = uint32_t(sp);
      over = sp < -32768 || sp > 32767;
    } else {
      // Widened before multiplying: FFFFh * FFFFh = FFFE0001h would overflow the int that two
      // uint16_t operands promote to.
      p = uint32_t(a) * b;
      over = p > 0xFFFF;
    }
    SetMd(m, p);
    // ZN looks at 16 bits only, so Z and N are worked out here from the whole product. V means
    // that MDL alone does not hold it, as with signed 300 * 300 = 90000.
    SetFlags(m, kAllFlags, uint16_t((p == 0 ? F_Z : 0) | ((p >> 31) ? F_N : 0) | (over ? F_V : 0)));
    return;
  }
  uint16_t div = GetR<false>(m, d.n);
  uint16_t mdl = PeekWord(m, A_MDL), mdh = PeekWord(m, A_MDH);
  // d.sub: 0 signed, 1 unsigned, 2 signed long, 3 unsigned long.
  bool isLong = d.sub >= 2, isSigned = !(d.sub & 1);
  uint32_t dividend = isLong ? (uint32_t(mdh) << 16 | mdl) : mdl;
  bool ok = div != 0;
  // 64 bits wide because 80000000h / -1 is 2147483648, which overflows int32_t; here it is
  // computed and then refused by the range check.
  int64_t q = 0, r = 0;
  if (ok) {
    if (isSigned) {
      int64_t a = isLong ? int64_t(int32_t(dividend)) : int64_t(int16_t(mdl));
      q = a / int16_t(div);
      r = a % int16_t(div);
      ok = q >= -32768 && q <= 32767;
    } else {
      q = dividend / div;
      r = dividend % div;
      ok = q <= 0xFFFF;
    }
  }
  if (!ok) {
    // No quotient in 16 bits: MDL and MDH keep their values.
    SetFlags(m, kAllFlags, uint16_t(ZN(mdl) | F_V));
    return;
  }
  WriteWord(m, A_MDL, uint16_t(q));
  WriteWord(m, A_MDH, uint16_t(r));
  SetFlags(m, kAllFlags, ZN(uint16_t(q)));
}

void Shift(Machine& m, const Decoded& d) {
  uint32_t a = GetR<false>(m, d.n);
  int n = d.kind == K_ShiftI ? d.m : (GetR<false>(m, d.m) & 15);
  uint32_t r = a;
  bool carry = false, round = false;
  // A count of 0 leaves the value, C and V clear, and must skip this block, where n - 1 would be a
  // negative shift count.
  if (n > 0) {
    // Bits that leave before the last one: V of shr, ashr and ror.
    uint32_t before = a & ((1u << (n - 1)) - 1);
    // rol, ror, shl, shr, and ashr as the default. ror of 0005h by 2 gives 4001h: the last bit
    // out, bit 1, is 0, so C is clear, while bit 0 left before it and sets V.
    switch (d.sub) {
      case 0: carry = (a >> (16 - n)) & 1; r = (a << n) | (a >> (16 - n)); break;
      case 1: carry = (a >> (n - 1)) & 1; r = (a >> n) | (a << (16 - n)); round = before; break;
      case 2: carry = (a >> (16 - n)) & 1; r = a << n; break;
      case 3: carry = (a >> (n - 1)) & 1; r = a >> n; round = before; break;
      default:
        carry = (a >> (n - 1)) & 1;
        // The cast through int16_t spreads the sign bit, so 8000h shifted by 3 becomes F000h.
        r = uint32_t(int32_t(int16_t(a)) >> n);
        round = before;
        break;
    }
  }
  // Left shifts and rotates leave bits above 15 in the 32-bit r; they must go before the flags are
  // taken.
  r &= 0xFFFF;
  SetFlags(m, kAllFlags, uint16_t(ZN(uint16_t(r)) | (carry ? F_C : 0) | (round ? F_V : 0)));
  SetR<false>(m, d.n, uint16_t(r));
}

// Counts the left shifts that bring the highest set bit to bit 15: 0100h gives 7. Zero also gives
// 0, and only Z tells it from a value whose bit 15 is already set.
void Prior(Machine& m, const Decoded& d) {
  uint16_t v = GetR<false>(m, d.m);
  uint16_t count = v ? uint16_t(std::countl_zero(v)) : 0;
  SetFlags(m, kAllFlags, v == 0 ? F_Z : 0);
  SetR<false>(m, d.n, count);
}

void BitOp(Machine& m, const Decoded& d) {
  if (d.kind == K_BitPair) {
    BitPair(m, d);
    return;
  }
  uint32_t a = BitField(m, d.n);
  if (InSfrArea(a)) SfrRead(m, a);
  if (d.kind == K_Bfld) {
    uint16_t word = PeekWord(m, a);
    // d.sub picks the high byte. With word 1234h, mask F0h and data 50h, that form stores 5234h.
    uint16_t mask = d.sub ? uint16_t(d.m << 8) : d.m;
    uint16_t data = d.sub ? uint16_t(d.w << 8) : d.w;
    SetFlags(m, kAllFlags, ZN(word));
    StoreW(m, a, uint16_t((word & ~mask) | (data & mask)));
    return;
  }
  // The jumps use d.sub for their condition, so their bit number is in d.m.
  int bit = d.kind == K_JBit ? d.m : d.sub;
  uint16_t mask = uint16_t(1u << bit);
  uint16_t word = BitWord(m, a, d.kind == K_JBit);
  bool old = word & mask;
  if (d.kind != K_JBit) {
    OldBitFlags(m, old);
    StoreW(m, a, d.kind == K_Bset ? uint16_t(word | mask) : uint16_t(word & ~mask));
    return;
  }
  // jb 0, jnb 1, jbc 2, jnbs 3
  bool jump = (d.sub == 0 || d.sub == 2) ? old : !old;
  if (d.sub >= 2) {
    OldBitFlags(m, old);
    m.t.hz |= HZ_Flags;
    // When the jump is not taken the bit already has the value it would be given, so nothing is
    // written.
    if (jump) StoreW(m, a, d.sub == 2 ? uint16_t(word & ~mask) : uint16_t(word | mask));
  }
  if (!jump) return;
  TakenJump(m, (m.at & 0xFF0000u) | d.w);
  JumpIp(m, d.w, d.sub < 2);
}

// Calls and the stack: right after an explicit write to SP, the implicit
// use of SP waits 2 states.
void StackAfterSpWrite(Machine& m, const Decoded& d) {
  // These use no stack: jmps pushes nothing, and neither does a conditional call that is not
  // taken.
  if (d.kind == K_Jmps) return;
  if ((d.kind == K_Calla || d.kind == K_Calli) && !CondTrue(m, d.sub)) return;
  m.cycles += 2;
}

// A call's target: the pipeline refills from there.
void CallTo(Machine& m, uint32_t target) {
  m.cycles += TargetStates(m, target);
  Call(m, target);
}

void Flow(Machine& m, const Decoded& d) {
  if (m.t.hzPrev & HZ_SpWrite) [[unlikely]] StackAfterSpWrite(m, d);
  switch (d.kind) {
    case K_Jmps: {
      uint32_t target = uint32_t(d.n) << 16 | d.w;
      // Jumps, calls and returns that can change the segment empty the jump cache first.
      ForgetJumps(m.t);
      m.cycles += TargetStates(m, target);
      JumpTo(m, target, true);
      Wr16(&m.mem[A_CSP], uint16_t(m.ip >> 16));
      return;
    }
    case K_Calla: case K_Calli:
      if (!CondTrue(m, d.sub)) return;
      m.cycles += 2;
      CallTo(m, (m.at & 0xFF0000u) | (d.kind == K_Calla ? d.w : GetR<false>(m, d.n)));
      return;
    case K_Callr: CallTo(m, (m.at & 0xFF0000u) | d.w); return;
    case K_Calls:
      ForgetJumps(m.t);
      // The segment goes first and CallTo pushes IP on top of it, so rets pops IP and then the
      // segment. It must be read before the jump changes m.ip.
      Push(m, uint16_t(m.ip >> 16));
      CallTo(m, uint32_t(d.n) << 16 | d.w);
      Wr16(&m.mem[A_CSP], uint16_t(m.ip >> 16));
      return;
    case K_Pcall: {
      uint16_t v = LoadW(m, RegField<false>(m, d.n));
      SetFlags(m, F_N | F_Z | F_E, MoveFlags<false>(v));
      Push(m, v);
      CallTo(m, (m.at & 0xFF0000u) | d.w);
      return;
    }
    case K_Ret: Return(m, m.at >> 16, Pop(m)); return;
    case K_Rets: {
      ForgetJumps(m.t);
      // Popped into a local first: two Pop calls among the arguments of Return would run in an
      // unspecified order.
      uint16_t ip = Pop(m);
      Return(m, Pop(m), ip);
      return;
    }
    case K_Retp: {
      uint16_t ip = Pop(m);
      uint16_t v = Pop(m);
      SetFlags(m, F_N | F_Z | F_E, MoveFlags<false>(v));
      StoreW(m, RegField<false>(m, d.n), v);
      Return(m, m.at >> 16, ip);
      return;
    }
    case K_Reti: {
      ForgetJumps(m.t);
      uint16_t ip = Pop(m);
      // Only a segmented chip has a CSP word between IP and PSW on the stack; otherwise execution
      // stays in the current segment.
      uint32_t seg = Segmented(m) ? Pop(m) : (m.at >> 16);
      WriteWord(m, A_PSW, Pop(m));
      // The restored PSW may lower the interrupt level, so pending requests have to be looked at
      // again.
      m.attention = true;
      Return(m, seg, ip);
      return;
    }
    case K_Trap: {
      // Vectors are 4 bytes apart, so trap #10 enters at 28h. The decoded records are indexed by
      // word, hence the halved address below.
      uint32_t vector = 4u * d.n;
      if (m.dec[vector >> 1].kind == K_None) {
        Stop(m, 4, Located(m, m.at, "trap #" + std::to_string(d.n) + ": no code at its vector"));
        return;
      }
      EnterVector(m, vector, Psw(m));
      return;
    }
    case K_Push: {
      uint16_t v = LoadW(m, RegField<false>(m, d.n));
      SetFlags(m, F_N | F_Z | F_E, MoveFlags<false>(v));
      Push(m, v);
      return;
    }
    case K_Pop: {
      uint16_t v = Pop(m);
      SetFlags(m, F_N | F_Z | F_E, MoveFlags<false>(v));
      StoreW(m, RegField<false>(m, d.n), v);
      return;
    }
    default: {  // scxt
      uint32_t reg = RegField<false>(m, d.n);
      // The new value is read before the push and the store, so neither can alter the operand.
      uint16_t v = d.kind == K_ScxtImm ? d.w : LoadW(m, Data(m, d.w));
      Push(m, LoadW(m, reg));
      StoreW(m, reg, v);
      return;
    }
  }
}

void System(Machine& m, const Decoded& d) {
  char buf[64];
  switch (d.kind) {
    case K_Atomic: case K_ExtR: case K_ExtI: Prefix(m, d); return;
    case K_Idle: Wait(m, true); return;
    case K_Pwrdn: Stop(m, 0, ""); return;
    case K_Srst: ChipReset(m); return;
    case K_Srvwdt: ServeWatchdog(m); return;
    case K_Diswdt:
      // After einit or srvwdt the watchdog stays as it is and diswdt has no effect on it.
      if (!m.initDone) m.wdtOn = false;
      PlanEvents(m);
      return;
    case K_Einit: m.initDone = true; return;
    case K_Prot:
      Raise(m, TFR_PRTFLT, "protected instruction with a bad format");
      return;
    default:
      std::snprintf(buf, sizeof buf, "undefined opcode %02Xh", unsigned(m.mem[m.at]));
      Raise(m, TFR_UNDOPC, buf);
      return;
  }
}

}  // namespace c167sim::cpu
