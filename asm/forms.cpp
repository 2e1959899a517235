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
//
// The forms themselves, their sizes and their order (short forms first) are
// the rows of the instruction table (chip/instructions.def); here is what
// operand each field takes.
#include "asm/encode.h"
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

// The generic jmp and call: [cc,] target; the reader sizes one to a label.
int JumpForm(const std::vector<Operand>& o) {
  const Operand& t = o.back();
  return t.kind == OpKind::Ind || IsTarget(t) ? 2 : 0;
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

// Whether `o` can fill a field of class `c` of `row`, its value included.
// An SFR fills a "mem" field too (then it goes through DPP3).
bool Takes(const isa::Row& row, isa::Opd c, const Operand& o) {
  using isa::Opd;
  switch (c) {
    case Opd::Rw: case Opd::RwBoth: case Opd::RwF: return IsR(o, false);
    case Opd::Rb: return IsR(o, true);
    case Opd::Reg: return IsReg(o, row.byte);
    case Opd::RegW: return IsReg(o, false);
    case Opd::Mem: return IsMemLike(o);
    case Opd::Ind: return o.kind == OpKind::Ind;
    case Opd::IndI: return o.kind == OpKind::Ind && o.reg <= 3;  // a 2-bit field
    case Opd::Inc: return o.kind == OpKind::IndPostInc;
    case Opd::IncI: return o.kind == OpKind::IndPostInc && o.reg <= 3;
    case Opd::Dec: return o.kind == OpKind::IndPreDec;
    case Opd::Disp: return o.kind == OpKind::IndDisp;
    case Opd::Imm3: return SmallImm(o, 7);
    case Opd::Imm4: return SmallImm(o, 15);
    case Opd::Imm: return IsImm(o);
    case Opd::Mask8: case Opd::Data8: return SmallImm(o, 255);
    case Opd::Trap: return SmallImm(o, 127);
    case Opd::Count: return SmallImm(o, 4) && o.value >= 1;
    // "#PAG label": a label's page is checked once it is known (encoder).
    case Opd::Page: return IsImm(o) && (!Known(o) || SmallImm(o, 1023));
    case Opd::Segment: return IsImm(o) && (!Known(o) || SmallImm(o, 255));
    case Opd::Bit: return o.kind == OpKind::Bit;
    case Opd::BitWord: return BitWord(o);
    case Opd::Cond: return o.kind == OpKind::Cond;
    case Opd::Rel: case Opd::Caddr: case Opd::Seg: return IsTarget(o);
    case Opd::None: break;
  }
  return false;
}

bool RowTakes(const isa::Row& row, const std::vector<Operand>& o) {
  if (row.opd[0].cls == isa::Opd::None) return o.empty();
  Operand uc;
  for (int k = 0; k < 3 && row.opd[k].cls != isa::Opd::None; ++k) {
    const Operand* x = RowOperand(o, row, k, uc);
    if (!x || !Takes(row, row.opd[k].cls, *x)) return false;
  }
  return true;
}

// The first row of `op` that takes the operands: the rows of an operation
// list the short forms first. An SFR in a "mem" field is marked so.
int ChooseRow(Op op, std::vector<Operand>& o) {
  for (int r = 0; r < isa::kRowCount; ++r) {
    const isa::Row& row = isa::kRows[r];
    if (RowOp(r) != op || !RowTakes(row, o)) continue;
    Operand uc;
    for (int k = 0; k < 3 && row.opd[k].cls != isa::Opd::None; ++k) {
      const Operand* x = RowOperand(o, row, k, uc);
      if (row.opd[k].cls == isa::Opd::Mem && x->kind == OpKind::Sfr)
        o[size_t(x - o.data())].viaDpp = true;
    }
    return r;
  }
  return -1;
}

}  // namespace

int CheckForm(const MnemInfo& m, std::vector<Operand>& o, std::string& err, int& row) {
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
  row = -1;
  if (m.op == Op::Jmp || m.op == Op::Call) {
    size = JumpForm(o);
  } else if (m.shape != Shape::Far || FarForm(o) != 0) {
    row = ChooseRow(m.op, o);
    if (row >= 0) size = isa::kRows[row].size;
  }
  if (size == 0) err = "operands not in a form the chip encodes";
  return size;
}

}  // namespace c167sim
