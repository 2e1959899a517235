// Execution of one instruction: operand access, results and flags.
#include <sstream>

#include "machine.h"
#include "sfr.h"

namespace c167sim {
namespace {

// Where an operand lives once its address is computed.
struct Place {
  bool imm = false;
  uint32_t phys = 0;
  uint16_t value = 0;   // immediate
  int postReg = -1;     // [Rn+]: register to advance after the access
};

// The state of one instruction: byte sets the operand size for Resolve, and post collects the
// [Rn+] steps until Execute applies them.
struct Ctx {
  Machine& m;
  const Instr& in;
  bool byte;
  std::vector<std::pair<int, int>> post;  // (register, amount) applied at the end
};

// The GPRs are memory words from CP on, so a change of CP switches the bank: with CP = 0xFC00, R3
// is the word at 0xFC06.
uint32_t GprAddress(const Machine& m, int k) { return uint16_t(Cp(m) + 2 * k); }

void SetGpr(Machine& m, int k, uint16_t v) { WriteWord(m, GprAddress(m, k), v); }

// Turns an operand into a Place without touching its data. It has side effects, a pre-decrement at
// once and a post-increment queued in c.post, so an operand must be resolved once per instruction,
// even when it is both read and written.
Place Resolve(Ctx& c, const Operand& o) {
  Machine& m = c.m;
  Place p;
  int step = c.byte ? 1 : 2;
  switch (o.kind) {
    case OpKind::Gpr: p.phys = GprAddress(m, o.reg); break;
    case OpKind::ByteGpr: p.phys = uint16_t(Cp(m) + o.reg); break;
    case OpKind::Sfr:
      p.phys = o.viaDpp ? DataAddress(m, uint16_t(o.addr)) : ShortAddress(m, uint16_t(o.addr));
      break;
    case OpKind::Mem: p.phys = DataAddress(m, uint16_t(o.addr)); break;
    case OpKind::Imm: p.imm = true; p.value = uint16_t(o.value); break;
    case OpKind::Ind: p.phys = DataAddress(m, Gpr(m, o.reg)); break;
    case OpKind::IndDisp: p.phys = DataAddress(m, uint16_t(Gpr(m, o.reg) + o.value)); break;
    case OpKind::IndPreDec: {
      uint16_t r = uint16_t(Gpr(m, o.reg) - step);
      SetGpr(m, o.reg, r);
      p.phys = DataAddress(m, r);
      break;
    }
    case OpKind::IndPostInc:
      p.phys = DataAddress(m, Gpr(m, o.reg));
      c.post.emplace_back(o.reg, step);
      break;
    default: break;
  }
  return p;
}

// A word at an odd address traps; immediates and bytes pass. On false the caller has to end the
// instruction without the access.
bool CheckAligned(Ctx& c, const Place& p, bool byte) {
  if (p.imm || byte || !(p.phys & 1)) return true;
  std::ostringstream s;
  s << "word access to the odd address " << std::hex << std::uppercase << p.phys << "h";
  Trap(c.m, c.in, s.str());
  return false;
}

bool Get(Ctx& c, const Place& p, bool byte, uint16_t& v) {
  if (p.imm) {
    v = byte ? (p.value & 0xFF) : p.value;
    return true;
  }
  if (!CheckAligned(c, p, byte)) return false;
  v = byte ? ReadByte(c.m, p.phys) : ReadWord(c.m, p.phys);
  return true;
}

bool Put(Ctx& c, const Place& p, bool byte, uint16_t v) {
  if (!CheckAligned(c, p, byte)) return false;
  if (byte) WriteByte(c.m, p.phys, uint8_t(v));
  else WriteWord(c.m, p.phys, v);
  return true;
}

void SetFlags(Machine& m, uint16_t mask, uint16_t values) {
  WriteWord(m, A_PSW, uint16_t((Psw(m) & ~mask) | (values & mask)));
}

constexpr uint16_t ALL = F_N | F_C | F_V | F_Z | F_E;

uint16_t ZN(uint32_t r, bool byte) {
  uint32_t mask = byte ? 0xFF : 0xFFFF, top = byte ? 0x80 : 0x8000;
  return uint16_t(((r & mask) == 0 ? F_Z : 0) | ((r & top) ? F_N : 0));
}
// E marks the most negative number, 0x80 or 0x8000. The callers pass the source operand, not the
// result.
uint16_t Eflag(uint32_t v, bool byte) { return (v & (byte ? 0xFF : 0xFFFF)) == (byte ? 0x80u : 0x8000u) ? F_E : 0; }

// a + b + carry with the flags of add/addc.
uint16_t AddFlags(uint32_t a, uint32_t b, uint32_t cin, bool byte, uint32_t& r) {
  uint32_t mask = byte ? 0xFF : 0xFFFF, top = byte ? 0x80 : 0x8000;
  // The sum is held in 32 bits so that the carry shows above the mask: 0xFFFF + 1 is 0x10000,
  // which gives r = 0 with C and Z.
  uint32_t full = a + b + cin;
  r = full & mask;
  uint16_t f = ZN(r, byte) | Eflag(b, byte);
  if (full > mask) f |= F_C;
  // V is set when both operands have the same sign and the result has the other: 0x7FFF + 1 =
  // 0x8000.
  if (~(a ^ b) & (a ^ r) & top) f |= F_V;
  return f;
}

// a - b - borrow with the flags of sub/cmp/subc: C is the borrow.
uint16_t SubFlags(uint32_t a, uint32_t b, uint32_t bin, bool byte, uint32_t& r) {
  uint32_t mask = byte ? 0xFF : 0xFFFF, top = byte ? 0x80 : 0x8000;
  r = (a - b - bin) & mask;
  uint16_t f = ZN(r, byte) | Eflag(b, byte);
  // b + bin stays in 32 bits, so 0xFFFF with a borrow is 0x10000 and exceeds any a. 3 - 5 gives
  // 0xFFFE with C set.
  if (a < b + bin) f |= F_C;
  if ((a ^ b) & (a ^ r) & top) f |= F_V;
  return f;
}

// Signed conditions compare N with V, unsigned ones use C. After a cmp of 0xFFFF with 1, N is set
// and C and V are clear: SLT holds (-1 < 1), and so does UGT (65535 > 1).
bool CondTrue(uint16_t psw, int cc) {
  bool n = psw & F_N, c = psw & F_C, v = psw & F_V, z = psw & F_Z;
  switch (cc) {
    case CC_UC: return true;
    case CC_Z: return z;
    case CC_NZ: return !z;
    case CC_C: return c;
    case CC_NC: return !c;
    case CC_UGT: return !c && !z;
    case CC_ULE: return c || z;
    case CC_N: return n;
    case CC_NN: return !n;
    case CC_V: return v;
    case CC_NV: return !v;
    case CC_SLT: return n != v;
    case CC_SGE: return n == v;
    case CC_SGT: return !z && n == v;
    case CC_SLE: return z || n != v;
    case CC_NET: return !z && !(psw & F_E);
  }
  return false;
}

// The word holding a bit operand, as the CPU addresses it: a GPR of the
// current bank, or a short bit-offset address (ESFR area under extr).
uint32_t BitWord(const Machine& m, const Operand& o) {
  if (o.reg >= 0) return GprAddress(m, o.reg);
  if (o.addr >= 0xFD00 && o.addr <= 0xFDFF) return o.addr;  // bit-addressable RAM
  return ShortAddress(m, uint16_t(o.addr));
}

// Moves ip and CSP together, and only to an even address where the program has an instruction;
// otherwise it traps and sets neither itself. The segment is the target's upper half: 0x012344
// puts 1 in CSP.
bool Jump(Ctx& c, uint32_t target) {
  Machine& m = c.m;
  std::ostringstream s;
  s << std::hex << std::uppercase << target << "h";
  if (target & 1) {
    Trap(m, c.in, "jump to the odd address " + s.str());
    return false;
  }
  if (!m.prog->at.count(target)) {
    Trap(m, c.in, "jump to " + s.str() + ", where there is no instruction");
    return false;
  }
  m.ip = target;
  PokeWord(m, A_CSP, uint16_t(target >> 16));
  return true;
}

// SP goes down first, then the word is stored, then the limit is checked, so the word is already
// on the stack when the overflow traps. On false the caller must not go on to its jump or store.
bool Push(Ctx& c, uint16_t v) {
  Machine& m = c.m;
  uint16_t sp = uint16_t(PeekWord(m, A_SP) - 2);
  WriteWord(m, A_SP, sp);
  WriteWord(m, sp, v);
  if (sp < PeekWord(m, A_STKOV)) {
    Trap(m, c.in, "stack overflow (SP below STKOV)");
    return false;
  }
  return true;
}

bool Pop(Ctx& c, uint16_t& v) {
  Machine& m = c.m;
  uint16_t sp = PeekWord(m, A_SP);
  v = ReadWord(m, sp);
  WriteWord(m, A_SP, uint16_t(sp + 2));
  if (uint16_t(sp + 2) > PeekWord(m, A_STKUN)) {
    Trap(m, c.in, "stack underflow (SP above STKUN)");
    return false;
  }
  return true;
}

// Waits in place (idle, or a jump to itself) for an interrupt that can come;
// without one the program has ended.
void Wait(Machine& m) {
  uint64_t when = 0;
  if (!InterruptCanCome(m, when)) {
    Stop(m, 0, "");
    return;
  }
  // Time passes until the request; this instruction counts as the last
  // step before it.
  uint64_t until = when > m.cfg.maxSteps ? m.cfg.maxSteps : when;
  // Moves steps forward only: with steps = 100 and until = 500 it becomes 499, and when the
  // request is due at the next step nothing is skipped.
  if (until > m.steps + 1) m.steps = until - 1;
}

// Both operands are read before a flag or result is written, so a misaligned one leaves the flags
// and the destination as they were.
void Arith(Ctx& c, Op op) {
  Machine& m = c.m;
  const auto& o = c.in.ops;
  Place src = Resolve(c, o[1]);
  Place dst = Resolve(c, o[0]);
  uint16_t a = 0, b = 0;
  if (!Get(c, src, c.byte, b) || !Get(c, dst, c.byte, a)) return;
  uint32_t r = 0;
  uint16_t f = 0;
  bool write = true;
  uint16_t psw = Psw(m);
  uint32_t carry = (psw & F_C) ? 1 : 0;
  switch (op) {
    case Op::Add: case Op::Addb: f = AddFlags(a, b, 0, c.byte, r); break;
    case Op::Addc: case Op::Addcb:
      f = AddFlags(a, b, carry, c.byte, r);
      if (!(psw & F_Z)) f &= uint16_t(~F_Z);  // Z only if the whole chain is zero
      break;
    case Op::Sub: case Op::Subb: f = SubFlags(a, b, 0, c.byte, r); break;
    case Op::Subc: case Op::Subcb:
      // As for addc: in 0x00010005 - 0x00010004 the low words leave 1 and clear Z; the high words
      // give 0, yet Z must stay clear for the whole difference.
      f = SubFlags(a, b, carry, c.byte, r);
      if (!(psw & F_Z)) f &= uint16_t(~F_Z);
      break;
    case Op::Cmp: case Op::Cmpb: f = SubFlags(a, b, 0, c.byte, r); write = false; break;
    case Op::And: case Op::Andb: r = a & b; f = ZN(r, c.byte) | Eflag(b, c.byte); break;
    case Op::Or: case Op::Orb: r = a | b; f = ZN(r, c.byte) | Eflag(b, c.byte); break;
    case Op::Xor: case Op::Xorb: r = a ^ b; f = ZN(r, c.byte) | Eflag(b, c.byte); break;
    default: break;
  }
  // The flags go first, so that when the destination is PSW itself the result is what remains
  // there. cmp ends with the flags alone.
  SetFlags(m, ALL, f);
  if (write) Put(c, dst, c.byte, uint16_t(r));
}

// Source and destination get a context each, since movbz and movbs read a byte and write a word
// and so step [Rn+] and [-Rn] by different amounts. Both queues are then joined in c.post, the one
// that Execute applies.
void Move(Ctx& c, Op op) {
  const auto& o = c.in.ops;
  bool srcByte = op != Op::Mov;
  bool dstByte = op == Op::Movb;
  Ctx sc{c.m, c.in, srcByte, {}};
  Place src = Resolve(sc, o[1]);
  Ctx dc{c.m, c.in, dstByte, {}};
  Place dst = Resolve(dc, o[0]);
  c.post = sc.post;
  c.post.insert(c.post.end(), dc.post.begin(), dc.post.end());
  uint16_t v = 0;
  if (!Get(sc, src, srcByte, v)) return;
  uint16_t f = ZN(v, srcByte) | Eflag(v, srcByte);
  if (op == Op::Movbz) f &= uint16_t(~F_N);  // the zero-extended word is never negative
  if (op == Op::Movbs && (v & 0x80)) v |= 0xFF00;
  SetFlags(c.m, F_N | F_Z | F_E, f);
  Put(dc, dst, dstByte, v);
}

void Shift(Ctx& c, Op op) {
  Machine& m = c.m;
  const auto& o = c.in.ops;
  uint32_t a = Gpr(m, o[0].reg);
  int n = o[1].kind == OpKind::Imm ? (o[1].value & 15) : (Gpr(m, o[1].reg) & 15);
  uint32_t r = a;
  bool carry = false;
  // A count of 0 skips the switch, where a >> (n - 1) would shift by -1; the value stays and C
  // ends up clear.
  if (n > 0) {
    switch (op) {
      case Op::Shl: carry = (a >> (16 - n)) & 1; r = a << n; break;
      case Op::Shr: carry = (a >> (n - 1)) & 1; r = a >> n; break;
      case Op::Rol: carry = (a >> (16 - n)) & 1; r = (a << n) | (a >> (16 - n)); break;
      case Op::Ror: carry = (a >> (n - 1)) & 1; r = (a >> n) | (a << (16 - n)); break;
      case Op::Ashr:
        carry = (a >> (n - 1)) & 1;
        r = uint32_t(int32_t(int16_t(a)) >> n);
        break;
      default: break;
    }
  }
  r &= 0xFFFF;
  SetFlags(m, ALL, uint16_t(ZN(r, false) | (carry ? F_C : 0)));
  SetGpr(m, o[0].reg, uint16_t(r));
}

void MulDiv(Ctx& c, Op op) {
  Machine& m = c.m;
  const auto& o = c.in.ops;
  // The product fills 32 bits, its low half in MDL and its high half in MDH; V tells that it does
  // not fit in 16 bits. With mul, -2 * 3 gives 0xFFFFFFFA with N and without V.
  if (op == Op::Mulu || op == Op::Mul) {
    uint32_t p;
    bool over;
    if (op == Op::Mulu) {
      p = uint32_t(Gpr(m, o[0].reg)) * Gpr(m, o[1].reg);
      over = p > 0xFFFF;
    } else {
      int32_t sp = int32_t(int16_t(Gpr(m, o[0].reg))) * int16_t(Gpr(m, o[1].reg));
      p = uint32_t(sp);
      over = sp < -32768 || sp > 32767;
    }
    WriteWord(m, A_MDL, uint16_t(p));
    WriteWord(m, A_MDH, uint16_t(p >> 16));
    SetFlags(m, ALL, uint16_t((p == 0 ? F_Z : 0) | ((p >> 31) ? F_N : 0) | (over ? F_V : 0)));
    return;
  }
  uint16_t d = Gpr(m, o[0].reg);
  uint16_t mdl = PeekWord(m, A_MDL);
  // Besides a divisor of 0, -32768 / -1 is caught, as +32768 does not fit in a signed word. V
  // tells the program.
  if (d == 0 || (op == Op::Div && mdl == 0x8000 && d == 0xFFFF)) {
    // The quotient does not exist: MDL and MDH keep their values.
    SetFlags(m, ALL, uint16_t(ZN(mdl, false) | F_V));
    return;
  }
  uint16_t q, rem;
  if (op == Op::Divu) {
    q = uint16_t(mdl / d);
    rem = uint16_t(mdl % d);
  } else {
    // C++ division rounds toward zero: -7 / 2 leaves -3 in MDL and the remainder -1 in MDH.
    q = uint16_t(int16_t(mdl) / int16_t(d));
    rem = uint16_t(int16_t(mdl) % int16_t(d));
  }
  WriteWord(m, A_MDL, q);
  WriteWord(m, A_MDH, rem);
  SetFlags(m, ALL, ZN(q, false));
}

void Single(Ctx& c, Op op) {
  Machine& m = c.m;
  Place p = Resolve(c, c.in.ops[0]);
  uint16_t a = 0;
  if (!Get(c, p, c.byte, a)) return;
  uint32_t r = 0;
  uint16_t f;
  if (op == Op::Neg || op == Op::Negb) {
    f = SubFlags(0, a, 0, c.byte, r);
  } else {
    r = ~uint32_t(a) & (c.byte ? 0xFF : 0xFFFF);
    f = ZN(r, c.byte) | Eflag(a, c.byte);
  }
  SetFlags(m, ALL, f);
  Put(c, p, c.byte, uint16_t(r));
}

void CmpInc(Ctx& c, Op op) {
  Machine& m = c.m;
  Place src = Resolve(c, c.in.ops[1]);
  uint16_t b = 0;
  if (!Get(c, src, false, b)) return;
  int k = c.in.ops[0].reg;
  uint16_t a = Gpr(m, k);
  uint32_t r;
  // The flags come from the value before the step: 5 against 5 sets Z, and cmpi1 then makes the
  // register 6. It is stepped whatever the comparison gives.
  SetFlags(m, ALL, SubFlags(a, b, 0, false, r));
  int delta = op == Op::Cmpi1 ? 1 : op == Op::Cmpi2 ? 2 : op == Op::Cmpd1 ? -1 : -2;
  SetGpr(m, k, uint16_t(a + delta));
}

void Bits(Ctx& c, Op op) {
  Machine& m = c.m;
  const Instr& in = c.in;
  const Operand& b = in.ops[0];
  uint32_t w = BitWord(m, b);
  uint16_t mask = uint16_t(1u << b.value);
  bool test = op == Op::Jb || op == Op::Jnb;
  // A test reads the register (a waiting receiver may see a byte arrive);
  // set and clear work on the value as it stands.
  uint16_t word = test ? ReadWord(m, w) : PeekWord(m, w);
  bool old = word & mask;
  switch (op) {
    case Op::Bset: case Op::Bclr:
      WriteWord(m, w, op == Op::Bset ? uint16_t(word | mask) : uint16_t(word & ~mask));
      SetFlags(m, ALL, uint16_t((old ? F_N : F_Z)));
      break;
    case Op::Bmov: {
      const Operand& s = in.ops[1];
      bool v = PeekWord(m, BitWord(m, s)) & (1u << s.value);
      word = PeekWord(m, w);
      WriteWord(m, w, v ? uint16_t(word | mask) : uint16_t(word & ~mask));
      SetFlags(m, ALL, uint16_t(v ? F_N : F_Z));
      break;
    }
    default: {
      // jb and jbc jump on a set bit, the other two on a clear one. jbc and jnbs change the bit
      // only when they jump, and do so before the jump itself.
      bool jump = (op == Op::Jb || op == Op::Jbc) ? old : !old;
      if (jump && op == Op::Jbc) WriteWord(m, w, uint16_t(word & ~mask));
      if (jump && op == Op::Jnbs) WriteWord(m, w, uint16_t(word | mask));
      if (!jump) break;
      uint32_t target = in.ops[1].addr;
      if (target == in.addr) {
        m.ip = in.addr;
        Wait(m);  // waiting on a flag: only an interrupt can change it
        return;
      }
      Jump(c, target);
      return;
    }
  }
}

void Control(Ctx& c, Op op) {
  Machine& m = c.m;
  const Instr& in = c.in;
  uint32_t next = in.addr + uint32_t(in.size);
  switch (op) {
    case Op::Jmp: case Op::Jmpr: case Op::Jmpa: {
      // Two operands mean that a condition comes first; with one the jump is unconditional. A jump
      // not taken needs nothing more, as Execute has already moved ip on.
      int cc = in.ops.size() == 2 ? in.ops[0].value : CC_UC;
      if (!CondTrue(Psw(m), cc)) return;
      uint32_t target = in.ops.back().addr;
      if (target == in.addr) {
        m.ip = in.addr;
        Wait(m);  // the endless loop that ends a program
        return;
      }
      Jump(c, target);
      return;
    }
    case Op::Call: case Op::Calla: case Op::Callr: {
      int cc = in.ops.size() == 2 ? in.ops[0].value : CC_UC;
      if (!CondTrue(Psw(m), cc)) return;
      uint32_t target = in.ops.back().addr;
      bool far = (target >> 16) != (in.addr >> 16);
      if (far && !Push(c, uint16_t(next >> 16))) return;
      if (!Push(c, uint16_t(next))) return;
      Jump(c, target);
      return;
    }
    case Op::Ret: case Op::Reti: {
      uint16_t ip = 0, csp = uint16_t(in.addr >> 16), psw = 0;
      if (!Pop(c, ip)) return;
      // ret takes back the IP alone and stays in the segment of the instruction; reti goes on with
      // CSP, if segmentation is on, and then PSW.
      bool segmented = !(PeekWord(m, A_SYSCON) & SYSCON_SGTDIS);
      if (op == Op::Reti && segmented && !Pop(c, csp)) return;
      if (op == Op::Reti) {
        if (!Pop(c, psw)) return;
        WriteWord(m, A_PSW, psw);
      }
      Jump(c, (uint32_t(csp & 0xFF) << 16) | ip);
      return;
    }
    case Op::Push: {
      Place p = Resolve(c, in.ops[0]);
      uint16_t v = 0;
      if (Get(c, p, false, v)) Push(c, v);
      return;
    }
    case Op::Pop: {
      Place p = Resolve(c, in.ops[0]);
      uint16_t v = 0;
      if (Pop(c, v)) Put(c, p, false, v);
      return;
    }
    case Op::Scxt: {
      Place dst = Resolve(c, in.ops[0]);
      Place src = Resolve(c, in.ops[1]);
      uint16_t old = 0, v = 0;
      // Both values are read before the push, so a misaligned operand changes nothing, and the old
      // value is on the stack before the new one replaces it.
      if (!Get(c, dst, false, old) || !Get(c, src, false, v)) return;
      if (Push(c, old)) Put(c, dst, false, v);
      return;
    }
    case Op::Idle: Wait(m); return;
    case Op::Pwrdn: Stop(m, 0, ""); return;
    case Op::Extp: case Op::Extpr: case Op::Exts: case Op::Extr: case Op::Atomic: {
      const Operand& first = in.ops[0];
      // These set how many following instructions are covered and by what kind of override; atomic
      // clears all three flags and leaves just the count.
      m.extLeft = in.ops.back().value;
      m.extPage = op == Op::Extp || op == Op::Extpr;
      m.extSeg = op == Op::Exts;
      m.extReg = op == Op::Extr || op == Op::Extpr;
      if (m.extPage || m.extSeg)
        m.extBase = first.kind == OpKind::Gpr ? Gpr(m, first.reg) & (m.extSeg ? 0xFF : 0x3FF)
                                              : uint32_t(first.value);
      return;
    }
    default: return;  // nop, diswdt, einit, srvwdt
  }
}

}  // namespace

void Execute(Machine& m, const Instr& in) {
  // ip moves to the next instruction first; a jump or a wait in place then overwrites it, while
  // idle keeps it, to go on there after the interrupt.
  m.ip = in.addr + uint32_t(in.size);
  bool byte = false;
  switch (in.op) {
    case Op::Addb: case Op::Addcb: case Op::Subb: case Op::Subcb: case Op::Cmpb:
    case Op::Andb: case Op::Orb: case Op::Xorb: case Op::Negb: case Op::Cplb:
      byte = true;
      break;
    default: break;
  }
  Ctx c{m, in, byte, {}};
  switch (in.op) {
    case Op::Mov: case Op::Movb: case Op::Movbz: case Op::Movbs: Move(c, in.op); break;
    case Op::Add: case Op::Addb: case Op::Addc: case Op::Addcb: case Op::Sub: case Op::Subb:
    case Op::Subc: case Op::Subcb: case Op::Cmp: case Op::Cmpb: case Op::And: case Op::Andb:
    case Op::Or: case Op::Orb: case Op::Xor: case Op::Xorb:
      Arith(c, in.op);
      break;
    case Op::Neg: case Op::Negb: case Op::Cpl: case Op::Cplb: Single(c, in.op); break;
    case Op::Shl: case Op::Shr: case Op::Rol: case Op::Ror: case Op::Ashr: Shift(c, in.op); break;
    case Op::Mul: case Op::Mulu: case Op::Div: case Op::Divu: MulDiv(c, in.op); break;
    case Op::Cmpi1: case Op::Cmpi2: case Op::Cmpd1: case Op::Cmpd2: CmpInc(c, in.op); break;
    case Op::Bset: case Op::Bclr: case Op::Bmov: case Op::Jb: case Op::Jnb: case Op::Jbc:
    case Op::Jnbs:
      Bits(c, in.op);
      break;
    default: Control(c, in.op); break;
  }
  if (m.stopped) return;
  // The steps wait until here so that the operands are addressed with the old register values; a
  // stop leaves them out.
  for (auto [reg, amount] : c.post) SetGpr(m, reg, uint16_t(Gpr(m, reg) + amount));
}

}  // namespace c167sim
