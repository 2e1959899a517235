// The C167's instruction formats. Byte 1 is the opcode, byte 2 holds
// register nibbles, a short address or a displacement, bytes 3 and 4 a
// 16-bit field low byte first.
#include "asm/encode.h"

namespace c167sim {
namespace {

struct Enc {
  const Instr& in;
  const ExtState& ext;
  std::vector<uint8_t>& out;
  std::string err;
};

uint8_t Nib(int hi, int lo) { return uint8_t(((hi & 15) << 4) | (lo & 15)); }

void Emit(Enc& e, int b1, int b2) {
  e.out.push_back(uint8_t(b1));
  e.out.push_back(uint8_t(b2));
}

void Emit(Enc& e, int b1, int b2, uint16_t w) {
  Emit(e, b1, b2);
  Emit(e, w & 0xFF, w >> 8);
}

void Fail(Enc& e, const std::string& msg) {
  if (e.err.empty()) e.err = msg;
}

bool IsGpr(const Operand& o) { return o.kind == OpKind::Gpr || o.kind == OpKind::ByteGpr; }
bool IsRegField(const Operand& o) { return IsGpr(o) || (o.kind == OpKind::Sfr && !o.viaDpp); }
bool IsMemField(const Operand& o) { return o.kind == OpKind::Mem || (o.kind == OpKind::Sfr && o.viaDpp); }
bool IsInd(const Operand& o) { return o.kind == OpKind::Ind; }

// "reg": a GPR (F0h + n) or an SFR, or an ESFR inside an EXTR sequence.
int RegField(Enc& e, const Operand& o) {
  if (IsGpr(o)) return 0xF0 + o.reg;
  uint32_t a = o.addr;
  if (a >= 0xFE00 && a <= 0xFFDE && !(a & 1)) return int((a - 0xFE00) / 2);
  if (a >= 0xF000 && a <= 0xF1DE && !(a & 1)) {
    if (e.ext.reg) return int((a - 0xF000) / 2);
    Fail(e, "an ESFR is a short register address only inside an EXTR sequence");
    return 0;
  }
  Fail(e, "no short register address for this register");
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
  uint32_t a = o.addr;
  if (a & 1) {
    Fail(e, "a bit operand is a word: odd address");
    return 0;
  }
  if (a >= 0xFD00 && a <= 0xFDFE) return int((a - 0xFD00) / 2);
  if (a >= 0xFF00 && a <= 0xFFDE) return int(0x80 + (a - 0xFF00) / 2);
  if (a >= 0xF100 && a <= 0xF1DE) {
    if (e.ext.reg) return int(0x80 + (a - 0xF100) / 2);
    Fail(e, "an ESFR bit is addressable only inside an EXTR sequence");
    return 0;
  }
  Fail(e, "not bit-addressable");
  return 0;
}

// The condition nibble of each Cond.
int CondCode(int cond) {
  static const int kCode[] = {0x0, 0x2, 0x3, 0x8, 0x9, 0xE, 0xF, 0x6, 0x7, 0x4, 0x5,
                              0xC, 0xD, 0xA, 0xB, 0x1};
  // ORDER: follows enum Cond.
  return kCode[cond];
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

// Two-operand arithmetic and logic, base opcode b (the word form).
void Alu(Enc& e, int b, bool byte) {
  const Operand& d = e.in.ops[0];
  const Operand& s = e.in.ops[1];
  int w = byte ? 1 : 0;
  if (IsGpr(d) && IsGpr(s)) {
    Emit(e, b + w, Nib(d.reg, s.reg));
  } else if (IsGpr(d) && (IsInd(s) || s.kind == OpKind::IndPostInc)) {
    Emit(e, b + 8 + w, Nib(d.reg, (IsInd(s) ? 8 : 12) + s.reg));
  } else if (s.kind == OpKind::Imm && e.in.size == 2) {
    Emit(e, b + 8 + w, Nib(d.reg, s.value));
  } else if (s.kind == OpKind::Imm) {
    Emit(e, b + 6 + w, RegField(e, d), ImmData(s, byte));
  } else if (IsRegField(d) && IsMemField(s)) {
    Emit(e, b + 2 + w, RegField(e, d), MemField(e, s));
  } else {
    Emit(e, b + 4 + w, RegField(e, s), MemField(e, d));
  }
}

void Move(Enc& e, bool byte) {
  const Operand& d = e.in.ops[0];
  const Operand& s = e.in.ops[1];
  const OpKind dk = d.kind, sk = s.kind;
  int w = byte ? 1 : 0;
  if (IsGpr(d) && IsGpr(s)) Emit(e, 0xF0 + w, Nib(d.reg, s.reg));
  else if (sk == OpKind::Imm && e.in.size == 2) Emit(e, 0xE0 + w, Nib(s.value, d.reg));
  else if (sk == OpKind::Imm) Emit(e, 0xE6 + w, RegField(e, d), ImmData(s, byte));
  else if (IsGpr(d) && sk == OpKind::Ind) Emit(e, 0xA8 + w, Nib(d.reg, s.reg));
  else if (IsGpr(d) && sk == OpKind::IndPostInc) Emit(e, 0x98 + w, Nib(d.reg, s.reg));
  else if (IsGpr(d) && sk == OpKind::IndDisp)
    Emit(e, byte ? 0xF4 : 0xD4, Nib(d.reg, s.reg), Imm16(s));
  else if (dk == OpKind::Ind && IsGpr(s)) Emit(e, 0xB8 + w, Nib(s.reg, d.reg));
  else if (dk == OpKind::IndPreDec) Emit(e, 0x88 + w, Nib(s.reg, d.reg));
  else if (dk == OpKind::IndDisp) Emit(e, byte ? 0xE4 : 0xC4, Nib(s.reg, d.reg), Imm16(d));
  else if (dk == OpKind::Ind && sk == OpKind::Ind) Emit(e, 0xC8 + w, Nib(d.reg, s.reg));
  else if (dk == OpKind::IndPostInc) Emit(e, 0xD8 + w, Nib(d.reg, s.reg));
  else if (dk == OpKind::Ind && sk == OpKind::IndPostInc) Emit(e, 0xE8 + w, Nib(d.reg, s.reg));
  else if (dk == OpKind::Ind) Emit(e, byte ? 0xA4 : 0x84, d.reg, MemField(e, s));
  else if (sk == OpKind::Ind) Emit(e, byte ? 0xB4 : 0x94, s.reg, MemField(e, d));
  else if (IsRegField(d) && IsMemField(s)) Emit(e, 0xF2 + w, RegField(e, d), MemField(e, s));
  else Emit(e, 0xF6 + w, RegField(e, s), MemField(e, d));
}

// movbz (C0) and movbs (D0): word destination, byte source.
void MoveExt(Enc& e, int b) {
  const Operand& d = e.in.ops[0];
  const Operand& s = e.in.ops[1];
  if (IsGpr(d) && IsGpr(s)) Emit(e, b, Nib(s.reg, d.reg));
  else if (IsRegField(d) && IsMemField(s)) Emit(e, b + 2, RegField(e, d), MemField(e, s));
  else Emit(e, b + 5, RegField(e, s), MemField(e, d));
}

// cmpi1/2, cmpd1/2: base b is the #data4 form.
void CmpInc(Enc& e, int b) {
  const Operand& d = e.in.ops[0];
  const Operand& s = e.in.ops[1];
  if (s.kind == OpKind::Imm && e.in.size == 2) Emit(e, b, Nib(s.value, d.reg));
  else if (s.kind == OpKind::Imm) Emit(e, b + 6, 0xF0 + d.reg, Imm16(s));
  else Emit(e, b + 2, 0xF0 + d.reg, MemField(e, s));
}

// Jumps and calls: to a code address, to [Rw], to another segment.
void Jump(Enc& e) {
  const Instr& in = e.in;
  Op op = in.op;
  int cc = CondCode(Cond(in));
  const Operand& t = in.ops.back();
  bool call = op == Op::Call || op == Op::Calla || op == Op::Callr || op == Op::Calli ||
              op == Op::Calls;
  if (t.kind == OpKind::Ind) return Emit(e, call ? 0xAB : 0x9C, Nib(cc, t.reg));
  uint32_t target = t.addr;
  bool far = (target >> 16) != (in.addr >> 16);
  uint16_t ip = uint16_t(target);
  if (op == Op::Jmps || op == Op::Calls || ((op == Op::Jmp || op == Op::Call) && far)) {
    if (cc != 0) Fail(e, "a jump to another segment cannot be conditional");
    return Emit(e, call ? 0xDA : 0xFA, int(target >> 16), ip);
  }
  if (in.size == 2) {
    int rr = 0;
    if (call && cc != 0) Fail(e, "callr cannot be conditional");
    if (!Rel(in.addr + 2, target, rr)) Fail(e, "jump target out of the relative range");
    return Emit(e, call ? 0xBB : Nib(cc, 0xD), rr);
  }
  if (far) Fail(e, "jump target in another segment");
  Emit(e, call ? 0xCA : 0xEA, Nib(cc, 0), ip);
}

// pcall reg, caddr: the target lies in the current segment.
void Pcall(Enc& e) {
  uint32_t target = e.in.ops[1].addr;
  if ((target >> 16) != (e.in.addr >> 16)) Fail(e, "jump target in another segment");
  Emit(e, 0xE2, RegField(e, e.in.ops[0]), uint16_t(target));
}

// The bit pairs, written destination first and encoded source first.
void BitPair(Enc& e, int opcode) {
  const Operand& z = e.in.ops[0];
  const Operand& q = e.in.ops[1];
  int zz = BitOff(e, z), qq = BitOff(e, q);
  Emit(e, opcode, qq);
  Emit(e, zz, Nib(q.value, z.value));
}

void BitJump(Enc& e, int opcode) {
  const Operand& b = e.in.ops[0];
  int rr = 0;
  if (!Rel(e.in.addr + 4, e.in.ops[1].addr, rr))
    Fail(e, "jump target out of the relative range");
  int q = BitOff(e, b);
  Emit(e, opcode, q);
  Emit(e, rr, Nib(b.value, 0));
}

// extp, extpr, exts (and extsr): Rw or #page/#segment, #count.
void ExtPage(Enc& e, int kind) {
  const Operand& f = e.in.ops[0];
  int k = e.in.ops[1].value - 1;
  if (f.kind == OpKind::Gpr) {
    Emit(e, 0xDC, Nib(kind * 4 + k, f.reg));
  } else {
    bool page = kind == 1 || kind == 3;
    if (f.value < 0 || f.value > (page ? 0x3FF : 0xFF))
      Fail(e, page ? "page out of range" : "segment out of range");
    Emit(e, 0xD7, Nib(kind * 4 + k, 0), uint16_t(page ? f.value & 0x3FF : f.value & 0xFF));
  }
}

bool Protected(Enc& e, int opcode) {
  Emit(e, opcode, opcode ^ 0xFF);
  Emit(e, opcode, opcode);
  return true;
}

// The operations whose encoding follows from the opcode alone.
bool Simple(Enc& e, Op op) {
  switch (op) {
    case Op::Ret: Emit(e, 0xCB, 0x00); return true;
    case Op::Rets: Emit(e, 0xDB, 0x00); return true;
    case Op::Reti: Emit(e, 0xFB, 0x88); return true;
    case Op::Nop: Emit(e, 0xCC, 0x00); return true;
    case Op::Idle: return Protected(e, 0x87);
    case Op::Pwrdn: return Protected(e, 0x97);
    case Op::Srvwdt: return Protected(e, 0xA7);
    case Op::Srst: return Protected(e, 0xB7);
    case Op::Diswdt: return Protected(e, 0xA5);
    case Op::Einit: return Protected(e, 0xB5);
    default: return false;
  }
}

// Base opcode of each two-operand ALU operation (word form).
int AluBase(Op op, bool& byte) {
  struct Row { Op word, byte; int base; };
  static const Row kRows[] = {
      {Op::Add, Op::Addb, 0x00}, {Op::Addc, Op::Addcb, 0x10}, {Op::Sub, Op::Subb, 0x20},
      {Op::Subc, Op::Subcb, 0x30}, {Op::Cmp, Op::Cmpb, 0x40}, {Op::Xor, Op::Xorb, 0x50},
      {Op::And, Op::Andb, 0x60}, {Op::Or, Op::Orb, 0x70}};
  for (const Row& r : kRows)
    if (op == r.word || op == r.byte) {
      byte = op == r.byte;
      return r.base;
    }
  return -1;
}

// Register-only operations: opcode and the form of byte 2.
bool RegOnly(Enc& e, Op op) {
  const auto& o = e.in.ops;
  switch (op) {
    case Op::Neg: Emit(e, 0x81, Nib(o[0].reg, 0)); return true;
    case Op::Negb: Emit(e, 0xA1, Nib(o[0].reg, 0)); return true;
    case Op::Cpl: Emit(e, 0x91, Nib(o[0].reg, 0)); return true;
    case Op::Cplb: Emit(e, 0xB1, Nib(o[0].reg, 0)); return true;
    case Op::Div: Emit(e, 0x4B, Nib(o[0].reg, o[0].reg)); return true;
    case Op::Divu: Emit(e, 0x5B, Nib(o[0].reg, o[0].reg)); return true;
    case Op::Mul: Emit(e, 0x0B, Nib(o[0].reg, o[1].reg)); return true;
    case Op::Mulu: Emit(e, 0x1B, Nib(o[0].reg, o[1].reg)); return true;
    case Op::Prior: Emit(e, 0x2B, Nib(o[0].reg, o[1].reg)); return true;
    case Op::Divl: Emit(e, 0x6B, Nib(o[0].reg, o[0].reg)); return true;
    case Op::Divlu: Emit(e, 0x7B, Nib(o[0].reg, o[0].reg)); return true;
    default: break;
  }
  struct Shift { Op op; int base; };
  static const Shift kShifts[] = {{Op::Rol, 0x0C}, {Op::Ror, 0x2C}, {Op::Shl, 0x4C},
                                  {Op::Shr, 0x6C}, {Op::Ashr, 0xAC}};
  for (const Shift& s : kShifts) {
    if (s.op != op) continue;
    if (o[1].kind == OpKind::Imm) Emit(e, s.base + 0x10, Nib(o[1].value, o[0].reg));
    else Emit(e, s.base, Nib(o[0].reg, o[1].reg));
    return true;
  }
  return false;
}

void EncodeOp(Enc& e) {
  const Instr& in = e.in;
  const auto& o = in.ops;
  Op op = in.op;
  bool byte = false;
  if (int b = AluBase(op, byte); b >= 0) return Alu(e, b, byte);
  if (Simple(e, op) || RegOnly(e, op)) return;
  switch (op) {
    case Op::Mov: return Move(e, false);
    case Op::Movb: return Move(e, true);
    case Op::Movbz: return MoveExt(e, 0xC0);
    case Op::Movbs: return MoveExt(e, 0xD0);
    case Op::Cmpi1: return CmpInc(e, 0x80);
    case Op::Cmpi2: return CmpInc(e, 0x90);
    case Op::Cmpd1: return CmpInc(e, 0xA0);
    case Op::Cmpd2: return CmpInc(e, 0xB0);
    case Op::Push: return Emit(e, 0xEC, RegField(e, o[0]));
    case Op::Pop: return Emit(e, 0xFC, RegField(e, o[0]));
    case Op::Scxt:
      if (o[1].kind == OpKind::Imm) return Emit(e, 0xC6, RegField(e, o[0]), Imm16(o[1]));
      return Emit(e, 0xD6, RegField(e, o[0]), MemField(e, o[1]));
    case Op::Bset: return Emit(e, Nib(o[0].value, 0xF), BitOff(e, o[0]));
    case Op::Bclr: return Emit(e, Nib(o[0].value, 0xE), BitOff(e, o[0]));
    case Op::Bmov: return BitPair(e, 0x4A);
    case Op::Bmovn: return BitPair(e, 0x3A);
    case Op::Band: return BitPair(e, 0x6A);
    case Op::Bor: return BitPair(e, 0x5A);
    case Op::Bxor: return BitPair(e, 0x7A);
    case Op::Bcmp: return BitPair(e, 0x2A);
    case Op::Bfldl: return Emit(e, 0x0A, BitOff(e, o[0]), uint16_t(o[1].value | o[2].value << 8));
    case Op::Bfldh: return Emit(e, 0x1A, BitOff(e, o[0]), uint16_t(o[2].value | o[1].value << 8));
    case Op::Jb: return BitJump(e, 0x8A);
    case Op::Jnb: return BitJump(e, 0x9A);
    case Op::Jbc: return BitJump(e, 0xAA);
    case Op::Jnbs: return BitJump(e, 0xBA);
    case Op::Jmp: case Op::Jmpr: case Op::Jmpa: case Op::Jmpi: case Op::Jmps:
    case Op::Call: case Op::Calla: case Op::Callr: case Op::Calli: case Op::Calls:
      return Jump(e);
    case Op::Pcall: return Pcall(e);
    case Op::Retp: return Emit(e, 0xEB, RegField(e, o[0]));
    case Op::Trap: return Emit(e, 0x9B, o[0].value << 1);
    case Op::Exts: return ExtPage(e, 0);
    case Op::Extp: return ExtPage(e, 1);
    case Op::Extsr: return ExtPage(e, 2);
    case Op::Extpr: return ExtPage(e, 3);
    case Op::Atomic: return Emit(e, 0xD1, Nib(o[0].value - 1, 0));
    case Op::Extr: return Emit(e, 0xD1, Nib(8 + o[0].value - 1, 0));
    default: Fail(e, "no encoding for this instruction");
  }
}

}  // namespace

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
