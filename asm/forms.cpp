// The operand forms the C167 encodes, and the size of each encoding.
//
// The chip names an operand in one of a few ways: a general register inside
// the instruction word (Rw, Rb); a short 8-bit register address ("reg": a
// GPR or an SFR, reached directly); a long 16-bit address ("mem", which the
// CPU turns into a physical address through a DPP or a page override); an
// indirect form through a GPR; an immediate. There is no "reg, reg" form for
// two SFRs and no "Rw, reg" form: an SFR that meets a GPR, an indirect
// operand or a second SFR in the source position is encoded as "mem", and so
// goes through DPP3 like any other address in 0C000h..0FFFFh. That is why code
// that remaps DPP3 puts "extp #3, #1" in front of such accesses.
#include "asm/operands.h"
#include "chip/sfr.h"

namespace c167sim {
namespace {

bool IsR(const Operand& o, bool byte) { return o.kind == (byte ? OpKind::ByteGpr : OpKind::Gpr); }
bool IsReg(const Operand& o, bool byte) { return IsR(o, byte) || o.kind == OpKind::Sfr; }
bool IsMemLike(const Operand& o) { return o.kind == OpKind::Mem || o.kind == OpKind::Sfr; }
bool IsImm(const Operand& o) { return o.kind == OpKind::Imm; }
// An immediate whose value is known as a plain number (not a label's
// address, whose value may move between passes).
bool Known(const Operand& o) { return IsImm(o) && !o.label && o.symbol.empty(); }
bool SmallImm(const Operand& o, int max) { return Known(o) && o.value >= 0 && o.value <= max; }

// "reg, mem" / "mem, reg" between a register-capable operand and an address.
// Returns 4, or 0 when the pair has no such form.
int RegMem(Operand& d, Operand& s, bool dByte, bool sByte) {
  if (IsR(d, dByte) && s.kind == OpKind::Sfr) { s.viaDpp = true; return 4; }
  if (d.kind == OpKind::Sfr && IsR(s, sByte)) { d.viaDpp = true; return 4; }
  if (IsReg(d, dByte) && s.kind == OpKind::Mem) return 4;
  if (d.kind == OpKind::Mem && IsReg(s, sByte)) return 4;
  if (d.kind == OpKind::Sfr && s.kind == OpKind::Sfr) { s.viaDpp = true; return 4; }
  return 0;
}

// A pointer in the 2-bit field of the ALU's indirect forms: R0 to R3 only.
bool ShortPtr(const Operand& o) { return o.reg >= 0 && o.reg <= 3; }

int MoveForm(std::vector<Operand>& o, bool byte) {
  Operand& d = o[0];
  Operand& s = o[1];
  const OpKind dk = d.kind, sk = s.kind;
  if (IsR(d, byte) && IsR(s, byte)) return 2;
  if (IsReg(d, byte) && IsImm(s)) return IsR(d, byte) && SmallImm(s, 15) ? 2 : 4;
  // Rw, [Rw] / [Rw+] / [Rw+#d16]; [Rw] / [-Rw] / [Rw+#d16], Rw
  if (IsR(d, byte) && (sk == OpKind::Ind || sk == OpKind::IndPostInc)) return 2;
  if (IsR(d, byte) && sk == OpKind::IndDisp) return 4;
  if ((dk == OpKind::Ind || dk == OpKind::IndPreDec) && IsR(s, byte)) return 2;
  if (dk == OpKind::IndDisp && IsR(s, byte)) return 4;
  // [Rw], [Rw]; [Rw+], [Rw]; [Rw], [Rw+]
  if (dk == OpKind::Ind && (sk == OpKind::Ind || sk == OpKind::IndPostInc)) return 2;
  if (dk == OpKind::IndPostInc && sk == OpKind::Ind) return 2;
  // [Rw], mem; mem, [Rw]
  if (dk == OpKind::Ind && IsMemLike(s)) { s.viaDpp = sk == OpKind::Sfr; return 4; }
  if (IsMemLike(d) && sk == OpKind::Ind) { d.viaDpp = dk == OpKind::Sfr; return 4; }
  return RegMem(d, s, byte, byte);
}

// add, sub, and, or, xor and their carry and byte forms; cmp has no
// "mem, reg" form (it writes nothing back).
int AluForm(std::vector<Operand>& o, bool byte, bool memDest) {
  Operand& d = o[0];
  Operand& s = o[1];
  if (IsR(d, byte) && IsR(s, byte)) return 2;
  if (IsR(d, byte) && (s.kind == OpKind::Ind || s.kind == OpKind::IndPostInc))
    return ShortPtr(s) ? 2 : 0;
  if (IsReg(d, byte) && IsImm(s)) return IsR(d, byte) && SmallImm(s, 7) ? 2 : 4;
  if (!memDest) {  // reg, mem only
    if (!IsReg(d, byte) || !IsMemLike(s)) return 0;
    s.viaDpp = s.kind == OpKind::Sfr;
    return 4;
  }
  return RegMem(d, s, byte, byte);
}

bool ImmFits(const Operand& o, bool byte) {
  if (!Known(o)) return true;
  return byte ? (o.value >= -128 && o.value <= 255) : (o.value >= -32768 && o.value <= 65535);
}

// A bit-addressable word: a GPR, or an SFR, ESFR or RAM word in the bit area.
bool BitWord(const Operand& o) {
  if (o.kind == OpKind::Gpr) return true;
  return (o.kind == OpKind::Sfr || o.kind == OpKind::Mem) && BitAddressable(uint16_t(o.addr));
}

bool IsTarget(const Operand& o) { return o.kind == OpKind::Label; }

// jmp/jmpi/jmpr/jmpa and call/calli/callr/calla: [cc,] target.
int JumpForm(Op op, const std::vector<Operand>& o) {
  const Operand& t = o.back();
  bool indirect = t.kind == OpKind::Ind;
  if (op == Op::Jmpi || op == Op::Calli) return indirect ? 2 : 0;
  if (indirect) return op == Op::Jmp || op == Op::Call ? 2 : 0;
  if (!IsTarget(t)) return 0;
  return op == Op::Jmpr || op == Op::Callr ? 2 : 4;
}

// jmps/calls: "seg, caddr" or one 24-bit address; leaves the latter.
int FarForm(std::vector<Operand>& o) {
  for (const auto& x : o)
    if (!IsTarget(x)) return 0;
  if (o.size() == 2) {
    if (o[0].addr > 0xFF || o[1].addr > 0xFFFF) return 0;
    o[1].addr = (o[0].addr << 16) | (o[1].addr & 0xFFFF);
    if (o[1].symbol.empty()) o[1].symbol = o[0].symbol;
    o.erase(o.begin());
  }
  return 4;
}

}  // namespace

int CheckForm(const MnemInfo& m, std::vector<Operand>& o, std::string& err) {
  // The number of operands of each shape, fewest and most.
  static const int kCount[][2] = {{0, 0}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {1, 1},
                                  {1, 1}, {2, 2}, {2, 2}, {1, 1}, {2, 2}, {2, 2}, {1, 2},
                                  {1, 2}, {2, 2}, {1, 1}, {3, 3}, {1, 2}, {2, 2}, {1, 1}};
  // ORDER: follows enum Shape.
  const int* want = kCount[int(m.shape)];
  if (o.size() < size_t(want[0]) || o.size() > size_t(want[1])) {
    err = "wrong number of operands";
    return 0;
  }
  for (const auto& x : o)
    if (!ImmFits(x, m.byte)) {
      err = "immediate out of range";
      return 0;
    }
  int size = 0;
  switch (m.shape) {
    case Shape::None:
      size = (m.op == Op::Idle || m.op == Op::Pwrdn || m.op == Op::Diswdt || m.op == Op::Einit ||
              m.op == Op::Srvwdt || m.op == Op::Srst) ? 4 : 2;
      break;
    case Shape::BitField:
      if (BitWord(o[0]) && SmallImm(o[1], 255) && SmallImm(o[2], 255)) size = 4;
      break;
    case Shape::Far: size = FarForm(o); break;
    case Shape::Pcall: size = IsReg(o[0], false) && IsTarget(o[1]) ? 4 : 0; break;
    case Shape::Trap: size = SmallImm(o[0], 127) ? 2 : 0; break;
    case Shape::Move: size = MoveForm(o, m.byte); break;
    case Shape::MoveExt:
      if (IsR(o[0], false) && IsR(o[1], true)) size = 2;
      else size = RegMem(o[0], o[1], false, true);
      break;
    case Shape::Alu: size = AluForm(o, m.byte, m.op != Op::Cmp && m.op != Op::Cmpb); break;
    case Shape::Shift:
      if (IsR(o[0], false) && (IsR(o[1], false) || SmallImm(o[1], 15))) size = 2;
      break;
    case Shape::Mul: size = IsR(o[0], false) && IsR(o[1], false) ? 2 : 0; break;
    case Shape::Single: size = IsR(o[0], m.byte) ? 2 : 0; break;
    case Shape::Stack: size = IsReg(o[0], false) ? 2 : 0; break;
    case Shape::Scxt:  // reg, #data16; reg, mem
      if (IsReg(o[0], false) && IsImm(o[1])) size = 4;
      else if (IsReg(o[0], false) && IsMemLike(o[1])) size = RegMem(o[0], o[1], false, false);
      break;
    case Shape::CmpInc:  // Rw, #data4; Rw, #data16; Rw, mem
      if (IsR(o[0], false) && SmallImm(o[1], 15)) size = 2;
      else if (IsR(o[0], false) && IsImm(o[1])) size = 4;
      else if (IsR(o[0], false) && IsMemLike(o[1])) size = RegMem(o[0], o[1], false, false);
      break;
    case Shape::Bit1: size = 2; break;
    case Shape::Bit2: size = 4; break;
    case Shape::BitJump: size = 4; break;
    case Shape::Jump: case Shape::Call: size = JumpForm(m.op, o); break;
    case Shape::ExtPage: {
      int maxPage = m.op == Op::Exts || m.op == Op::Extsr ? 255 : 1023;
      // "#PAG label": a label's page is checked once it is known (encoder).
      bool pageOk = IsR(o[0], false) || SmallImm(o[0], maxPage) || (IsImm(o[0]) && !Known(o[0]));
      if (pageOk && SmallImm(o[1], 4) && o[1].value >= 1) size = IsR(o[0], false) ? 2 : 4;
      break;
    }
    case Shape::ExtCount: size = SmallImm(o[0], 4) && o[0].value >= 1 ? 2 : 0; break;
  }
  if (size == 0) err = "operands not in a form the chip encodes";
  return size;
}

}  // namespace c167sim
