// Memory, addressing and the reset state.
//
// The bus sees a flat 24-bit space. The general registers are not separate:
// Rk is the word at CP + 2k, so a bank is ordinary internal RAM. The SFRs
// are words at 0FE00h..0FFFFh with a few side effects (serial channel,
// ZEROS/ONES); everything else behaves as RAM, including XRAM and any
// external range a program maps, whatever SYSCON says.
#include "machine.h"
#include "sfr.h"

namespace c167sim {
namespace {

uint8_t* Cell(Machine& m, uint32_t a) {
  auto& s = m.seg[(a >> 16) & 0xFF];
  if (!s) s = std::make_unique<std::array<uint8_t, 65536>>();  // zero-filled
  return &(*s)[a & 0xFFFF];
}

bool IsIcRegister(uint32_t a) {
  return (a >= 0xFF60 && a <= 0xFF9F) || (a >= 0xF160 && a <= 0xF19F);
}

void Record(Machine& m, uint32_t a, int size, uint16_t before, uint16_t after) {
  if (m.tracing) m.changes.push_back({a, size, before, after});
}

// Bookkeeping after a write to a register with side effects.
void AfterWrite(Machine& m, uint32_t a, uint16_t before, uint16_t after) {
  uint32_t w = a & ~1u;
  if (w == A_PSW && ((before ^ after) & 0xF800)) m.irqDirty = true;  // IEN or ILVL
  if (IsIcRegister(w)) m.irqDirty = true;
  if (a == A_S0TBUF) {
    // The byte leaves at once; the transmit flag says the buffer is free again.
    char c = char(after & 0xFF);
    m.output += c;
    if (m.cfg.liveOutput) std::fputc(c, m.cfg.liveOutput);
    uint8_t* ic = Cell(m, A_S0TIC);
    *ic = uint8_t(*ic | 0x80);
    m.irqDirty = true;
  }
}

}  // namespace

uint8_t PeekByte(const Machine& m, uint32_t a) {
  a &= 0xFFFFFF;
  if ((a & ~1u) == A_ZEROS) return 0;
  if ((a & ~1u) == A_ONES) return 0xFF;
  const auto& s = m.seg[a >> 16];
  return s ? (*s)[a & 0xFFFF] : 0;
}

uint16_t PeekWord(const Machine& m, uint32_t a) {
  return uint16_t(PeekByte(m, a) | (PeekByte(m, a + 1) << 8));
}

void PokeWord(Machine& m, uint32_t a, uint16_t v) {
  *Cell(m, a & 0xFFFFFF) = uint8_t(v);
  *Cell(m, (a + 1) & 0xFFFFFF) = uint8_t(v >> 8);
}

uint8_t ReadByte(Machine& m, uint32_t a) {
  OnRegisterRead(m, a & ~1u);
  return PeekByte(m, a);
}

uint16_t ReadWord(Machine& m, uint32_t a) {
  OnRegisterRead(m, a);
  return PeekWord(m, a);
}

void WriteByte(Machine& m, uint32_t a, uint8_t v) {
  a &= 0xFFFFFF;
  if ((a & ~1u) == A_ZEROS || (a & ~1u) == A_ONES || (a & ~1u) == A_CSP) return;
  uint16_t before = PeekWord(m, a & ~1u);
  *Cell(m, a) = v;
  uint16_t after = PeekWord(m, a & ~1u);
  Record(m, a, 1, before >> (8 * (a & 1)) & 0xFF, v);
  AfterWrite(m, a, before, after);
}

void WriteWord(Machine& m, uint32_t a, uint16_t v) {
  a &= 0xFFFFFF;
  if (a == A_ZEROS || a == A_ONES || a == A_CSP) return;
  if (a == A_CP || a == A_SP) v &= 0xFFFE;  // word-aligned registers
  uint16_t before = PeekWord(m, a);
  PokeWord(m, a, v);
  Record(m, a, 2, before, v);
  AfterWrite(m, a, before, v);
}

uint16_t Psw(const Machine& m) { return PeekWord(m, A_PSW); }
uint16_t Cp(const Machine& m) { return PeekWord(m, A_CP); }
uint16_t Gpr(const Machine& m, int k) { return PeekWord(m, uint16_t(Cp(m) + 2 * k)); }

uint32_t DataAddress(const Machine& m, uint16_t a) {
  if (m.extLeft > 0 && m.extPage) return (m.extBase << 14) | (a & 0x3FFFu);
  if (m.extLeft > 0 && m.extSeg) return (m.extBase << 16) | a;
  uint32_t page = PeekWord(m, A_DPP0 + 2u * (a >> 14)) & 0x3FFu;
  return (page << 14) | (a & 0x3FFFu);
}

uint32_t ShortAddress(const Machine& m, uint16_t sfr) {
  uint32_t offset = sfr & 0x1FFu;
  return (m.extLeft > 0 && m.extReg ? 0xF000u : 0xFE00u) + offset;
}

void Reset(Machine& m, const Program& p, const Config& cfg) {
  m.prog = &p;
  m.cfg = cfg;
  for (auto& [a, b] : p.data) *Cell(m, a) = b;
  PokeWord(m, A_DPP0 + 0, 0);
  PokeWord(m, A_DPP0 + 2, 1);
  PokeWord(m, A_DPP0 + 4, 2);
  PokeWord(m, A_DPP0 + 6, 3);
  PokeWord(m, A_CP, 0xFC00);
  PokeWord(m, A_SP, 0xFC00);
  PokeWord(m, A_STKUN, 0xFC00);
  PokeWord(m, A_STKOV, 0xFA00);
  PokeWord(m, A_PSW, 0);
  // Execution starts at the reset vector; a program without one (compiled to
  // run from another address) starts at its first instruction.
  if (p.at.count(0) || p.code.empty()) m.ip = 0;
  else m.ip = p.code.front().addr;
  PokeWord(m, A_CSP, uint16_t(m.ip >> 16));
  if (p.code.empty() || !p.at.count(m.ip)) {
    m.stopped = true;
    m.status = 0;
  }
}

}  // namespace c167sim
