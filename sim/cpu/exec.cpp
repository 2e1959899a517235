// The byte executor: fetch of decoded records, the moves and the
// arithmetic in line, the rest in exec_ops.cpp.
#include "sim/cpu/cpu.h"

namespace c167sim {
namespace cpu {
namespace {

// Bytes a pointer moves in the post-increment and pre-decrement forms. The pointer itself is a
// word register even when the data is a byte.
template <bool B> constexpr uint16_t kStep = B ? 1 : 2;

// add/sub with SP as destination are checked like pushes and pops.
void SpChanged(Machine& m, int op) {
  // op is the record's sub: sub and subc move SP down like a push, add and addc move it up like a
  // pop. The logic operations are not checked.
  if (op == 2 || op == 3) CheckStackOverflow(m);
  if (op == 0 || op == 1) CheckStackUnderflow(m);
}

// The first operand is read here, after the caller has fetched b and stepped any pointer. A cmp
// leaves only its flags.
template <bool B> [[gnu::always_inline]] inline void AluGpr(Machine& m, const Decoded& d, uint16_t b) {
  uint16_t r = Alu<B>(m, d.sub, GetR<B>(m, d.n), b);
  if (d.sub != 4) SetR<B>(m, d.n, r);
}

// Read, modify and write at a physical address. Alu sets the flags before the store, so with PSW
// as destination the stored result comes last.
template <bool B> [[gnu::always_inline]] inline void AluAt(Machine& m, const Decoded& d, uint32_t dst, uint16_t b) {
  uint16_t a = Load<B>(m, dst);
  uint16_t r = Alu<B>(m, d.sub, a, b);
  if (d.sub == 4) return;
  Store<B>(m, dst, r);
  // Must follow the store: the stack checks get only the machine, not the new value.
  if (dst == A_SP) SpChanged(m, d.sub);
}

// Exec passes form as a constant, so each inlined copy keeps a single case. Forms 0 to 6 are the
// table's kinds, 7 to 9 the ones GprForm makes.
template <bool B> [[gnu::always_inline]] inline void AluForm(Machine& m, const Decoded& d, int form) {
  switch (form) {
    case 0: AluGpr<B>(m, d, GetR<B>(m, d.m)); return;
    case 1: AluGpr<B>(m, d, d.m); return;
    case 2: AluGpr<B>(m, d, LoadInd<B>(m, Data(m, GetR<false>(m, d.m)))); return;
    case 3: {
      uint16_t p = GetR<false>(m, d.m);
      uint16_t b = LoadInd<B>(m, Data(m, p));
      // The pointer steps before AluGpr reads its first operand, which matters when both are one
      // register: add R1,[R1+] with R1 = F600h and a 5 in memory gives F602h + 5 = F607h.
      SetR<false>(m, d.m, uint16_t(p + kStep<B>));
      AluGpr<B>(m, d, b);
      return;
    }
    // GprForm has taken the reg fields F0..FF away, so this is an SFR. The mask is needed because
    // Alu compares b unmasked for E and carry.
    case 4: AluAt<B>(m, d, RegField<B>(m, d.n), uint16_t(d.w & kMask<B>)); return;
    case 5: {
      uint32_t dst = RegField<B>(m, d.n);
      AluAt<B>(m, d, dst, Load<B>(m, Data(m, d.w)));
      return;
    }
    case 6: {
      uint16_t b = Load<B>(m, RegField<B>(m, d.n));
      AluAt<B>(m, d, Data(m, d.w), b);
      return;
    }
    case 7: AluGpr<B>(m, d, uint16_t(d.w & kMask<B>)); return;
    case 8: AluGpr<B>(m, d, Load<B>(m, Data(m, d.w))); return;
    default: AluAt<B>(m, d, Data(m, d.w), GetR<B>(m, d.n)); return;
  }
}

// C and V keep their values; E marks the lowest negative number, 80h or 8000h.
template <bool B> C167SIM_HOT void Moved(Machine& m, uint16_t v) {
  SetFlags(m, F_N | F_Z | F_E, MoveFlags<B>(v));
}

// The sixteen mov/movb forms, in the order of their kinds.
template <bool B> [[gnu::always_inline]] inline void MoveForm(Machine& m, const Decoded& d, int form) {
  // Each form sets the flags before it writes the data, so a move into PSW ends with the moved
  // value and not with the move's flags.
  uint16_t v = 0;
  switch (form) {
    case 0: v = GetR<B>(m, d.m); Moved<B>(m, v); SetR<B>(m, d.n, v); return;
    case 1: v = d.m; Moved<B>(m, v); SetR<B>(m, d.n, v); return;
    case 2: v = uint16_t(d.w & kMask<B>); Moved<B>(m, v); Store<B>(m, RegField<B>(m, d.n), v); return;
    case 3: v = LoadInd<B>(m, Data(m, GetR<false>(m, d.m))); Moved<B>(m, v); SetR<B>(m, d.n, v); return;
    case 4: {
      uint16_t p = GetR<false>(m, d.m);
      v = LoadInd<B>(m, Data(m, p));
      // Stepped before the data register is written: if both are the same word register, the
      // loaded value stays and the step is lost.
      SetR<false>(m, d.m, uint16_t(p + kStep<B>));
      Moved<B>(m, v);
      SetR<B>(m, d.n, v);
      return;
    }
    case 5:
      v = GetR<B>(m, d.n);
      Moved<B>(m, v);
      Store<B>(m, Data(m, GetR<false>(m, d.m)), v);
      return;
    case 6: {
      // The pointer is decremented before the data is read, so mov [-R0],R0 with R0 = FC00h stores
      // FBFEh.
      uint16_t p = uint16_t(GetR<false>(m, d.m) - kStep<B>);
      SetR<false>(m, d.m, p);
      v = GetR<B>(m, d.n);
      Moved<B>(m, v);
      Store<B>(m, Data(m, p), v);
      return;
    }
    case 7:
      v = LoadInd<B>(m, Data(m, GetR<false>(m, d.m)));
      Moved<B>(m, v);
      Store<B>(m, Data(m, GetR<false>(m, d.n)), v);
      return;
    case 8: {
      v = LoadInd<B>(m, Data(m, GetR<false>(m, d.m)));
      uint16_t p = GetR<false>(m, d.n);
      Moved<B>(m, v);
      Store<B>(m, Data(m, p), v);
      SetR<false>(m, d.n, uint16_t(p + kStep<B>));
      return;
    }
    case 9: {
      uint16_t p = GetR<false>(m, d.m);
      v = LoadInd<B>(m, Data(m, p));
      // The source steps before the destination pointer is read. With one register for both, say
      // F600h, the word at F600h goes to F602h.
      SetR<false>(m, d.m, uint16_t(p + kStep<B>));
      Moved<B>(m, v);
      Store<B>(m, Data(m, GetR<false>(m, d.n)), v);
      return;
    }
    case 10:
      // The sum is cut to 16 bits before Data maps it: FFFEh + 4 addresses 0002h.
      v = LoadInd<B>(m, Data(m, uint16_t(GetR<false>(m, d.m) + d.w)));
      Moved<B>(m, v);
      SetR<B>(m, d.n, v);
      return;
    case 11:
      v = GetR<B>(m, d.n);
      Moved<B>(m, v);
      Store<B>(m, Data(m, uint16_t(GetR<false>(m, d.m) + d.w)), v);
      return;
    case 12:
      v = Load<B>(m, Data(m, d.w));
      Moved<B>(m, v);
      Store<B>(m, Data(m, GetR<false>(m, d.n)), v);
      return;
    case 13:
      v = Load<B>(m, Data(m, GetR<false>(m, d.n)));
      Moved<B>(m, v);
      Store<B>(m, Data(m, d.w), v);
      return;
    case 14:
      v = Load<B>(m, Data(m, d.w));
      Moved<B>(m, v);
      Store<B>(m, RegField<B>(m, d.n), v);
      return;
    case 15:
      v = Load<B>(m, RegField<B>(m, d.n));
      Moved<B>(m, v);
      Store<B>(m, Data(m, d.w), v);
      return;
    case 16: v = uint16_t(d.w & kMask<B>); Moved<B>(m, v); SetR<B>(m, d.n, v); return;
    case 17: v = Load<B>(m, Data(m, d.w)); Moved<B>(m, v); SetR<B>(m, d.n, v); return;
    default: v = GetR<B>(m, d.n); Moved<B>(m, v); Store<B>(m, Data(m, d.w), v); return;
  }
}

// movbz/movbs: a byte source, a word destination.
void MoveExtend(Machine& m, const Decoded& d) {
  uint16_t v = 0;
  uint32_t dst = 0;
  bool gpr = false;
  switch (d.kind) {
    case K_MovbxRR: v = GetR<true>(m, d.m); gpr = true; break;
    case K_MovbxRegMem: v = LoadB(m, Data(m, d.w)); dst = RegField<false>(m, d.n); break;
    default: v = LoadB(m, RegField<true>(m, d.n)); dst = Data(m, d.w); break;
  }
  // Only movbs (sub 1) extends the sign: 80h becomes FF80h with N set, while movbz gives 0080h
  // with N clear.
  bool negative = d.sub && (v & 0x80);
  if (negative) v |= 0xFF00;
  // E is in the mask but never in the value, so these moves always clear it.
  SetFlags(m, F_N | F_Z | F_E, uint16_t((v == 0 ? F_Z : 0) | (negative ? F_N : 0)));
  if (gpr) SetR<false>(m, d.n, v);
  else StoreW(m, dst, v);
}

template <bool B> void Unary(Machine& m, const Decoded& d) {
  uint16_t a = GetR<B>(m, d.n);
  uint16_t r;
  if (d.sub) {
    r = Alu<B>(m, 2, 0, a);  // neg: 0 - a, with the flags of sub
  } else {
    r = uint16_t(~a & kMask<B>);
    // cpl takes Z and N from the result but E from the source, and clears C and V: 8000h gives
    // 7FFFh with only E set.
    SetFlags(m, kAllFlags, uint16_t((MoveFlags<B>(r) & (F_N | F_Z)) | (MoveFlags<B>(a) & F_E)));
  }
  SetR<B>(m, d.n, r);
}

void CmpStep(Machine& m, const Decoded& d) {
  uint16_t b = d.kind == K_CmpIdI4    ? d.m
               : d.kind == K_CmpIdImm ? d.w
                                      : LoadW(m, Data(m, d.w));
  // GprForm does not convert these kinds, so their reg field may still be F0..FF and RegField has
  // to resolve it.
  uint32_t reg = d.kind == K_CmpIdI4 ? RegW(m, d.n) : RegField<false>(m, d.n);
  uint16_t a = LoadW(m, reg);
  Alu<false>(m, 4, a, b);
  // The flags describe the value before the step: with delta FFh (-1), a register holding 0
  // compared with 0 sets Z and then becomes FFFFh.
  StoreW(m, reg, uint16_t(a + int8_t(d.sub)));
}

C167SIM_HOT void Jump(Machine& m, const Decoded& d) {
  switch (d.kind) {
    case K_Jmpr: case K_Jmpa:
      PswJustWritten(m, d.sub);
      // Begin has already moved m.ip behind the jump, so a jump not taken just returns.
      if (!CondTrue(m, d.sub)) return;
      TakenJump(m, (m.at & 0xFF0000u) | d.w);
      JumpIp(m, d.w, true);
      return;
    default: {  // jmpi: not cached
      PswJustWritten(m, d.sub);
      if (!CondTrue(m, d.sub)) return;
      uint16_t ip = GetR<false>(m, d.n);
      m.cycles += 2 + TargetStates(m, (m.at & 0xFF0000u) | ip);
      JumpIp(m, ip, true);
      return;
    }
  }
}

[[gnu::always_inline]] inline void Exec(Machine& m, const Decoded& d) {
  switch (d.kind) {
    case K_AluRR: AluForm<false>(m, d, 0); return;
    case K_AluRRB: AluForm<true>(m, d, 0); return;
    case K_AluRI3: AluForm<false>(m, d, 1); return;
    case K_AluRI3B: AluForm<true>(m, d, 1); return;
    case K_AluRInd: AluForm<false>(m, d, 2); return;
    case K_AluRIndB: AluForm<true>(m, d, 2); return;
    case K_AluRInc: AluForm<false>(m, d, 3); return;
    case K_AluRIncB: AluForm<true>(m, d, 3); return;
    case K_AluRegImm: AluForm<false>(m, d, 4); return;
    case K_AluRegImmB: AluForm<true>(m, d, 4); return;
    case K_AluRegMem: AluForm<false>(m, d, 5); return;
    case K_AluRegMemB: AluForm<true>(m, d, 5); return;
    case K_AluMemReg: AluForm<false>(m, d, 6); return;
    case K_AluMemRegB: AluForm<true>(m, d, 6); return;
    case K_AluGprImm: AluForm<false>(m, d, 7); return;
    case K_AluGprImmB: AluForm<true>(m, d, 7); return;
    case K_AluGprMem: AluForm<false>(m, d, 8); return;
    case K_AluGprMemB: AluForm<true>(m, d, 8); return;
    case K_AluMemGpr: AluForm<false>(m, d, 9); return;
    case K_AluMemGprB: AluForm<true>(m, d, 9); return;
// Pairs the word and byte kinds of a move with its case number in MoveForm; the two lists must
// stay in step.
#define C167SIM_MOVE(k, form)                          \
  case K_Mov##k: MoveForm<false>(m, d, form); return; \
  case K_Mov##k##B: MoveForm<true>(m, d, form); return;
    C167SIM_MOVE(RR, 0)
    C167SIM_MOVE(RI4, 1)
    C167SIM_MOVE(RegImm, 2)
    C167SIM_MOVE(RInd, 3)
    C167SIM_MOVE(RInc, 4)
    C167SIM_MOVE(IndR, 5)
    C167SIM_MOVE(DecR, 6)
    C167SIM_MOVE(IndInd, 7)
    C167SIM_MOVE(IncInd, 8)
    C167SIM_MOVE(IndIndInc, 9)
    C167SIM_MOVE(RDisp, 10)
    C167SIM_MOVE(DispR, 11)
    C167SIM_MOVE(IndMem, 12)
    C167SIM_MOVE(MemInd, 13)
    C167SIM_MOVE(RegMem, 14)
    C167SIM_MOVE(MemReg, 15)
    C167SIM_MOVE(GprImm, 16)
    C167SIM_MOVE(GprMem, 17)
    C167SIM_MOVE(MemGpr, 18)
#undef C167SIM_MOVE
    case K_MovbxRR: case K_MovbxRegMem: case K_MovbxMemReg: MoveExtend(m, d); return;
    case K_Unary: Unary<false>(m, d); return;
    case K_UnaryB: Unary<true>(m, d); return;
    case K_Mul: case K_Div: MulDiv(m, d); return;
    case K_ShiftR: case K_ShiftI: Shift(m, d); return;
    case K_Prior: Prior(m, d); return;
    case K_CmpIdI4: case K_CmpIdImm: case K_CmpIdMem: CmpStep(m, d); return;
    case K_Bclr: case K_Bset: case K_BitPair: case K_Bfld: case K_JBit: BitOp(m, d); return;
    case K_Jmpr: case K_Jmpa: case K_Jmpi: Jump(m, d); return;
    case K_Jmps: case K_Calla: case K_Callr: case K_Calli: case K_Calls: case K_Pcall:
    case K_Ret: case K_Reti: case K_Rets: case K_Retp: case K_Trap: case K_Push: case K_Pop:
    case K_ScxtImm: case K_ScxtMem:
      Flow(m, d);
      return;
    case K_Nop: return;
    // Gets the prefixes, the protected instructions, K_Undef and K_Prot. Kinds up to K_Covered
    // cannot arrive, since both callers filter them out.
    default: System(m, d); return;
  }
}

// Starts the instruction at m.ip: IP moves on inside its segment. Its
// minimum time and its fetch from where it sits are counted here; the
// pipeline remembers what the instruction before it left.
inline void Begin(Machine& m, const Decoded& d) {
  m.at = m.ip;
  // The offset wraps within the segment: 2 bytes on from 1FFFEh is 10000h.
  m.ip = (m.ip & 0xFF0000u) | uint16_t(m.ip + d.size);
  ++m.steps;
  // size >> 2 turns the sizes 2 and 4 into the indexes 0 and 1.
  m.cycles += d.states + m.t.fetch[m.t.area[m.at >> kBlockBits]][d.size >> 2];
  // Keep this order: hz becomes the previous instruction's mark, then starts afresh from the kind,
  // and SfrWritten may add bits during Exec.
  m.t.hzPrev = m.t.hz;
  m.t.hz = kKindHazards[d.kind];
}

}  // namespace

void OddAccess(Machine& m, uint32_t a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "word access to the odd address %Xh", unsigned(a));
  Raise(m, TFR_ILLOPA, buf);
}

// The slow path of JumpTo, which repeats its tests to find which one failed. An odd target is
// turned down first, before it can serve as an index into the records.
void JumpChecked(Machine& m, uint32_t target, bool mayWait) {
  char buf[80];
  if (target & 1) {
    std::snprintf(buf, sizeof buf, "jump to the odd address %Xh", unsigned(target));
    Raise(m, TFR_ILLINA, buf);
    return;
  }
  if (m.trapBits) {
    m.ip = target;  // the trap (say, a stack underflow of the return) comes first
    return;
  }
  if (mayWait && target == m.at) {
    m.ip = target;
    // Asked before waiting, as the loop of a failed run-time check would otherwise count as a
    // program waiting for an interrupt.
    if (CheckStopAt(m)) return;
    Wait(m, false);  // a loop on itself: only an interrupt or an event can end it
    return;
  }
  // Caught at the jump, because ExecuteOne takes an empty record for the normal end of the
  // program, with status 0.
  if (m.dec[target >> 1].kind == K_None) {
    std::snprintf(buf, sizeof buf, "jump to %Xh, where there is no instruction", unsigned(target));
    Stop(m, 4, Located(m, m.at, buf));
    return;
  }
  m.ip = target;
}

}  // namespace cpu

uint8_t ExecuteOne(Machine& m) {
  Decoded* slot = &m.dec[m.ip >> 1];
  if (slot->kind == K_None) {
    // Jumps check their targets, so only running past the last
    // instruction gets here: the program has ended.
    Stop(m, 0, "");
    return K_None;
  }
  // Relies on the order of Kind: with K_None gone, only the undecoded states lie below K_Undef.
  // K_Covered is among them, so a jump into the second word of a 4-byte instruction decodes that
  // word by itself.
  if (slot->kind <= K_Covered) {
    *slot = Decode(&m.mem[m.ip], m.ip);
    // A write to the second word must reach this record: a word that is
    // only marked stale would let that write pass unnoticed.
    if (slot->size == 4 && slot[1].kind == K_Stale) slot[1].kind = K_Covered;
    // Register banks lie in this range. SetR's short path does not invalidate records, so the flag
    // sends it through WriteByte and WriteWord from now on.
    if (m.ip >= 0xF000 && m.ip < 0x10000) m.ramCode = true;
  }
  // The record is used in place: a write during execution only marks its
  // kind stale, and every instruction reads its kind before it writes.
  const Decoded& d = *slot;
  // Copied before Exec, since an instruction that overwrites its own code changes the kind in the
  // record.
  uint8_t kind = d.kind;
  cpu::Begin(m, d);
  cpu::Exec(m, d);
  return kind;
}

// Runs decoded instructions until something needs the caller. The limits are tested between
// instructions, so the last one may carry m.cycles past nextEvent.
void RunFast(Machine& m, uint64_t stepLimit) {
  while (!m.attention && m.steps < stepLimit && m.cycles < m.nextEvent) {
    const Decoded& d = m.dec[m.ip >> 1];
    // Leaves before Begin, so nothing is counted and m.ip still points at the record, ready for
    // ExecuteOne to decode it or end the run.
    if (d.kind <= K_Covered) return;
    cpu::Begin(m, d);
    cpu::Exec(m, d);
  }
}

}  // namespace c167sim
