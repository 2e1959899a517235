// The decoder: the instruction table (chip/instructions.def) gives the row
// of the word and where each field goes; GPR forms get handlers of their own.
#include "sim/cpu/decode.h"

#include "chip/instructions.h"

namespace c167sim {
namespace {

// The handler of each row of the instruction table.
constexpr uint8_t kKind[] = {
#define I(mnem, op, kind, ...) K_##kind,
#include "chip/instructions.def"
#undef I
};
static_assert(sizeof kKind == size_t(isa::kRowCount), "one handler per row");
static_assert(K_Count <= 255, "a kind is a byte");

uint16_t Relative(uint32_t addr, int size, uint32_t rr) {
  return uint16_t(addr + uint32_t(size) + 2 * int32_t(int8_t(rr)));
}

// One field of the row into the slot of the record that the handler reads.
void Put(Decoded& d, const isa::Field& f, isa::Opd cls, uint32_t word, uint32_t addr) {
  uint32_t v = isa::Get(word, f);
  if (cls == isa::Opd::Rel) v = Relative(addr, d.size, v);
  if (cls == isa::Opd::Count) ++v;
  switch (f.slot) {
    case isa::S_N: d.n = uint8_t(v); break;
    case isa::S_M: d.m = uint8_t(v); break;
    case isa::S_W: d.w = uint16_t(v); break;
    case isa::S_Sub: d.sub = uint8_t(v); break;
    case isa::S_WHi: d.w = uint16_t(d.w | v << 4); break;
    case isa::S_WLo: d.w = uint16_t(d.w | v); break;
    case isa::S_None: break;
  }
}

void Fill(Decoded& d, int r, uint32_t word, uint32_t addr) {
  const isa::Row& row = isa::kRows[r];
  d.kind = kKind[r];
  d.size = row.size;
  d.states = row.states;
  d.sub = row.sub;
  for (const isa::OpdFields& o : row.opd) {
    if (o.cls == isa::Opd::None) break;
    Put(d, o.a, o.cls, word, addr);
    Put(d, o.b, o.cls, word, addr);
  }
}

// reg,#data / reg,mem / mem,reg with a GPR in the reg field (F0..FF) get
// handlers of their own: the common case, without the SFR checks.
constexpr uint8_t kFrom[] = {K_AluRegImm, K_AluRegMem, K_AluMemReg,
                             K_MovRegImm, K_MovRegMem, K_MovMemReg};
constexpr uint8_t kTo[] = {K_AluGprImm, K_AluGprMem, K_AluMemGpr,
                           K_MovGprImm, K_MovGprMem, K_MovMemGpr};

void GprForm(Decoded& d) {
  if (d.n < 0xF0) return;
  for (int i = 0; i < 6; ++i) {
    bool byte = d.kind == kFrom[i] + 1;
    if (d.kind != kFrom[i] && !byte) continue;
    d.kind = uint8_t(kTo[i] + (byte ? 1 : 0));
    d.n &= 15;
    return;
  }
}

// The table's handler of a GPR form.
uint8_t WithReg(uint8_t kind) {
  for (int i = 0; i < 6; ++i)
    if (kind == kTo[i] || kind == kTo[i] + 1) return uint8_t(kFrom[i] + (kind - kTo[i]));
  return kind;
}

bool SubIsOperand(const isa::Row& row) {
  for (const isa::OpdFields& o : row.opd)
    if (o.a.slot == isa::S_Sub || o.b.slot == isa::S_Sub) return true;
  return false;
}

}  // namespace

Decoded Decode(const uint8_t* b, uint32_t addr) {
  Decoded d;
  uint32_t word = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  bool protectedFault = false;
  int r = isa::Match(word, protectedFault);
  if (r >= 0) {
    Fill(d, r, word, addr);
    GprForm(d);
  } else {
    d.kind = protectedFault ? K_Prot : K_Undef;
    d.size = protectedFault ? 4 : 2;
  }
  return d;
}

const char* KindName(const Decoded& d) {
  switch (d.kind) {
    case K_None: case K_Stale: case K_Clean: case K_Covered: return "?";
    case K_Undef: return "(undefined)";
    case K_Prot: return "(bad protected)";
    default: break;
  }
  uint8_t kind = WithReg(d.kind);
  // The row of this handler and operation; where the row's operands fill
  // sub (a condition, a bit number), the handler alone names it.
  for (int r = 0; r < isa::kRowCount; ++r) {
    if (kKind[r] != kind) continue;
    if (isa::kRows[r].sub == d.sub || SubIsOperand(isa::kRows[r])) return isa::kRows[r].mnem;
  }
  return "?";
}

}  // namespace c167sim
