// The machine bytes of an instruction: its row of the instruction table
// (chip/instructions.def) and the operands put into the row's fields.
#include "asm/encode.h"

#include "chip/instructions.h"

namespace c167sim {
namespace {

struct Enc {
  const Instr& in;
  const ExtState& ext;
  std::vector<uint8_t>& out;
  std::string err;
};

void Fail(Enc& e, const std::string& msg) {
  if (e.err.empty()) e.err = msg;
}

bool IsGpr(const Operand& o) { return o.kind == OpKind::Gpr || o.kind == OpKind::ByteGpr; }
bool IsRegField(const Operand& o) { return IsGpr(o) || (o.kind == OpKind::Sfr && !o.viaDpp); }
bool IsMemField(const Operand& o) { return o.kind == OpKind::Mem || (o.kind == OpKind::Sfr && o.viaDpp); }

// "reg": a GPR (F0h + n) or an SFR, or an ESFR inside an EXTR sequence.
int RegField(Enc& e, const Operand& o) {
  if (IsGpr(o)) return 0xF0 + o.reg;
  if (int rr = isa::ShortReg(o.addr, e.ext.reg); rr >= 0) return rr;
  Fail(e, isa::ShortReg(o.addr, true) >= 0
              ? "an ESFR is a short register address only inside an EXTR sequence"
              : "no short register address for this register");
  return 0;
}

// "mem": the address as the CPU sees it; a page override takes the offset
// within the page only.
uint16_t MemField(const Enc& e, const Operand& o) {
  return uint16_t(e.ext.page ? o.addr & 0x3FFF : o.addr);
}

// "bitoff": a bit-addressable RAM word, SFR, ESFR (inside EXTR) or GPR.
int BitOff(Enc& e, const Operand& o) {
  if (o.reg >= 0) return 0xF0 + o.reg;
  if (o.addr & 1) {
    Fail(e, "a bit operand is a word: odd address");
    return 0;
  }
  if (int qq = isa::BitOffOf(o.addr, e.ext.reg); qq >= 0) return qq;
  Fail(e, isa::BitOffOf(o.addr, true) >= 0 ? "an ESFR bit is addressable only inside an EXTR sequence"
                                           : "not bit-addressable");
  return 0;
}

uint16_t Imm16(const Operand& o) { return uint16_t(o.value); }
uint16_t ImmData(const Operand& o, bool byte) { return byte ? uint16_t(o.value & 0xFF) : Imm16(o); }

// The signed word displacement from `next` to `target`, or false when the
// target is odd, out of the -256..+254 byte range or outside the segment of
// the instruction (which ends just before `next`).
bool Rel(uint32_t next, uint32_t target, int& rr) {
  int64_t d = int64_t(target) - int64_t(next);
  if ((d & 1) || d < -256 || d > 254 || (target >> 16) != ((next - 1) >> 16)) return false;
  rr = int(d / 2) & 0xFF;
  return true;
}

int Cond(const Instr& in) { return in.ops.size() == 2 ? in.ops[0].value : CC_UC; }

bool IsCall(Op op) {
  return op == Op::Call || op == Op::Calla || op == Op::Callr || op == Op::Calli || op == Op::Calls;
}

// The chip's jump or call that a jmp/call line stands for, with the checks
// of its target that only the encoding can make.
Op Resolve(Enc& e) {
  const Instr& in = e.in;
  Op op = in.op;
  if (op == Op::Pcall && (in.ops[1].addr >> 16) != (in.addr >> 16))
    Fail(e, "jump target in another segment");  // pcall carries the IP only
  if (!(op == Op::Jmp || op == Op::Jmpr || op == Op::Jmpa || op == Op::Jmpi || op == Op::Jmps ||
        IsCall(op)))
    return op;
  bool call = IsCall(op);
  int cc = Cond(in);
  const Operand& t = in.ops.back();
  if (t.kind == OpKind::Ind) return call ? Op::Calli : Op::Jmpi;
  bool far = (t.addr >> 16) != (in.addr >> 16);
  if (op == Op::Jmps || op == Op::Calls || ((op == Op::Jmp || op == Op::Call) && far)) {
    if (cc != 0) Fail(e, "a jump to another segment cannot be conditional");
    return call ? Op::Calls : Op::Jmps;
  }
  if (in.size == 2) {
    if (call && cc != 0) Fail(e, "callr cannot be conditional");
    return call ? Op::Callr : Op::Jmpr;
  }
  if (far) Fail(e, "jump target in another segment");
  return call ? Op::Calla : Op::Jmpa;
}

// Whether an operand of the line can fill a field of class `c`.
bool Fits(isa::Opd c, const Operand& o, int size) {
  using isa::Opd;
  switch (c) {
    case Opd::Rw: case Opd::RwBoth: case Opd::RwF: return o.kind == OpKind::Gpr;
    case Opd::Rb: return o.kind == OpKind::ByteGpr;
    case Opd::Reg: case Opd::RegW: return IsRegField(o);
    case Opd::Mem: return IsMemField(o);
    case Opd::Ind: return o.kind == OpKind::Ind;
    case Opd::IndI: return o.kind == OpKind::Ind && o.reg <= 3;
    case Opd::Inc: return o.kind == OpKind::IndPostInc;
    case Opd::IncI: return o.kind == OpKind::IndPostInc && o.reg <= 3;
    case Opd::Dec: return o.kind == OpKind::IndPreDec;
    case Opd::Disp: return o.kind == OpKind::IndDisp;
    case Opd::Imm3: case Opd::Imm4: return o.kind == OpKind::Imm && size == 2;
    case Opd::Imm: case Opd::Mask8: case Opd::Data8: case Opd::Trap: case Opd::Page:
    case Opd::Segment: case Opd::Count:
      return o.kind == OpKind::Imm;
    case Opd::Bit: return o.kind == OpKind::Bit;
    case Opd::BitWord: return o.kind == OpKind::Gpr || o.kind == OpKind::Sfr || o.kind == OpKind::Mem;
    case Opd::Cond: return o.kind == OpKind::Cond;
    case Opd::Rel: case Opd::Caddr: case Opd::Seg: return o.kind == OpKind::Label;
    case Opd::None: return false;
  }
  return false;
}

int FindRow(Op op, const Instr& in) {
  for (int r = 0; r < isa::kRowCount; ++r) {
    const isa::Row& row = isa::kRows[r];
    if (RowOp(r) != op || row.size != in.size) continue;
    bool ok = true;
    Operand uc;
    for (int k = 0; k < 3 && ok && row.opd[k].cls != isa::Opd::None; ++k) {
      const Operand* o = RowOperand(in.ops, row, k, uc);
      ok = o && Fits(row.opd[k].cls, *o, in.size);
    }
    int count = 0;
    while (count < 3 && row.opd[count].cls != isa::Opd::None) ++count;
    if (ok && (count > 0 || in.ops.empty())) return r;
  }
  return -1;
}

// The value of field `a` (and `b`) of an operand of class `c`.
uint32_t Value(Enc& e, const isa::Row& row, isa::Opd c, const Operand& o, bool second) {
  using isa::Opd;
  switch (c) {
    case Opd::RwF: return 0xF0u + uint32_t(o.reg);
    case Opd::Reg: case Opd::RegW: return uint32_t(RegField(e, o));
    case Opd::Mem: return MemField(e, o);
    case Opd::Disp: return second ? Imm16(o) : uint32_t(o.reg);
    case Opd::Imm3: case Opd::Imm4: case Opd::Mask8: case Opd::Data8: case Opd::Trap:
      return uint32_t(o.value);
    case Opd::Imm: return ImmData(o, row.byte);
    case Opd::Bit: return second ? uint32_t(o.value) : uint32_t(BitOff(e, o));
    case Opd::BitWord: return uint32_t(BitOff(e, o));
    case Opd::Cond: return uint32_t(o.value);
    case Opd::Rel: {
      int rr = 0;
      if (!Rel(e.in.addr + row.size, o.addr, rr)) Fail(e, "jump target out of the relative range");
      return uint32_t(rr);
    }
    case Opd::Caddr: return o.addr & 0xFFFF;
    case Opd::Seg: return o.addr >> 16;
    case Opd::Page: case Opd::Segment: {
      bool page = c == Opd::Page;
      if (o.value < 0 || o.value > (page ? 0x3FF : 0xFF))
        Fail(e, page ? "page out of range" : "segment out of range");
      return uint32_t(o.value) & (page ? 0x3FF : 0xFF);
    }
    case Opd::Count: return uint32_t(o.value - 1);
    default: return uint32_t(o.reg);  // the register classes
  }
}

void Put(Enc& e, const isa::Row& row, int k, const Operand& o, uint32_t& word) {
  const isa::OpdFields& field = row.opd[k];
  word = isa::Put(word, field.a, Value(e, row, field.cls, o, false));
  if (field.b.width == 0) return;
  bool copy = field.cls == isa::Opd::RwBoth;
  word = isa::Put(word, field.b, Value(e, row, field.cls, o, !copy));
}

// The code addresses first: their range errors come before the others'.
bool IsTargetClass(isa::Opd c) { return c == isa::Opd::Rel || c == isa::Opd::Caddr; }

void EncodeOp(Enc& e) {
  Op op = Resolve(e);
  int r = e.in.row >= 0 && RowOp(e.in.row) == op ? e.in.row : FindRow(op, e.in);
  if (r < 0) return Fail(e, "no encoding for this instruction");
  const isa::Row& row = isa::kRows[r];
  uint32_t word = row.bits;
  Operand uc;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 3 && row.opd[k].cls != isa::Opd::None; ++k)
      if (IsTargetClass(row.opd[k].cls) == (pass == 0))
        Put(e, row, k, *RowOperand(e.in.ops, row, k, uc), word);
  for (int i = 0; i < row.size; ++i) e.out.push_back(uint8_t(word >> (8 * i)));
}

}  // namespace

// The assembler's operation of each row of the instruction table.
constexpr Op kRowOp[] = {
#define I(mnem, op, ...) Op::op,
#include "chip/instructions.def"
#undef I
};
static_assert(sizeof kRowOp / sizeof kRowOp[0] == size_t(isa::kRowCount), "one operation per row");

Op RowOp(int row) { return kRowOp[row]; }

// The operand of the line that fills operand `k` of a row with `count`
// operands: a condition left out is UC, one written for callr is dropped,
// and jmps/calls keep segment and address as one target.
const Operand* RowOperand(const std::vector<Operand>& ops, const isa::Row& row, int k, Operand& uc) {
  int count = 0;
  while (count < 3 && row.opd[count].cls != isa::Opd::None) ++count;
  int missing = count - int(ops.size());
  if (missing == 1 && row.opd[0].cls == isa::Opd::Cond) {
    if (k == 0) {
      uc = Operand{};
      uc.kind = OpKind::Cond;
      uc.value = CC_UC;
      return &uc;
    }
    return &ops[size_t(k - 1)];
  }
  if (missing == 1 && row.opd[0].cls == isa::Opd::Seg) return &ops[0];
  // callr has no condition field: "call cc_uc, target" leaves it out.
  if (missing == -1 && ops[0].kind == OpKind::Cond) return &ops[size_t(k + 1)];
  if (missing != 0) return nullptr;
  return &ops[size_t(k)];
}

void StepExt(ExtState& ext, const Instr& in) {
  switch (in.op) {
    case Op::Extp: case Op::Extpr: case Op::Exts: case Op::Extsr: case Op::Extr:
    case Op::Atomic:
      ext = ExtState{};
      if (in.ops.empty() || in.ops.back().kind != OpKind::Imm) return;  // refused line
      ext.left = in.ops.back().value;
      ext.page = in.op == Op::Extp || in.op == Op::Extpr;
      ext.seg = in.op == Op::Exts || in.op == Op::Extsr;
      ext.reg = in.op == Op::Extr || in.op == Op::Extpr || in.op == Op::Extsr;
      return;
    default:
      if (ext.left > 0 && --ext.left == 0) ext = ExtState{};
  }
}

int GenericJumpSize(Op op, int cond, uint32_t addr, uint32_t target) {
  int rr = 0;
  // Above segment 0 a generic jump keeps its absolute form, so that code
  // placed there has the same bytes whatever its distance to the target;
  // jmpr and callr written out are relative in any segment.
  if (addr > 0xFFFF || (op == Op::Call && cond != CC_UC)) return 4;
  return Rel(addr + 2, target, rr) ? 2 : 4;
}

bool Encode(const Instr& in, const ExtState& ext, std::vector<uint8_t>& out, std::string& err) {
  out.clear();
  Enc e{in, ext, out, ""};
  EncodeOp(e);
  if (e.err.empty() && out.size() != size_t(in.size))
    e.err = "encoding has " + std::to_string(out.size()) + " bytes, not " + std::to_string(in.size);
  err = e.err;
  return err.empty();
}

}  // namespace c167sim
