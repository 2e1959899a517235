// Memory, the register accessors and the reset state.
//
// The bus sees a flat 24-bit space. The general registers are not separate:
// Rk is the word at CP + 2k, so a bank is ordinary internal RAM. The SFRs
// are words at 0FE00h..0FFFFh with a few side effects (serial channel,
// CP, SP, ZEROS/ONES, CSP); everything else behaves as RAM, including XRAM
// and any external range a program maps, whatever SYSCON says, but for
// the board's flash (--flash, sim/periph/flash.h) at CS0.
#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/flash.h"
#include "sim/periph/periph.h"
#include "sim/periph/vcd.h"

namespace c167sim {
namespace {

void Record(Machine& m, uint32_t a, int size, uint16_t before, uint16_t after) {
  if (m.tracing) m.changes.push_back({a, size, before, after});
}

// Registers whose writes are not plain stores: read-only words, and the
// stack registers that hold only 0F000h..0FFFEh.
bool Writable(uint32_t w) { return w != A_ZEROS && w != A_ONES && w != A_CSP; }

uint16_t Shape(uint32_t w, uint16_t v) {
  if (w == A_SP || w == A_STKOV || w == A_STKUN) return uint16_t((v | 0xF000) & 0xFFFE);
  if (w == A_CP) return uint16_t(v & 0xFFFE);
  return v;
}

// BUSCON0 and SYSCON decide what fetches and accesses cost from now on.
void BusWritten(Machine& m, uint32_t w) {
  if (w == A_BUSCON0 || w == A_SYSCON) BusChanged(m);
}

}  // namespace

void NoteWritten(PageLog& log, uint32_t a) {
  const uint32_t page = (a & 0xFFFFFF) >> kPageBits;
  if ((a & 0xFFF000) == 0xF000 || log.dirty[page]) return;
  log.dirty[page] = 1;
  log.pages.push_back(page);
}

void InvalidateDecoded(Machine& m, uint32_t a) {
  Decoded* d = &m.dec[a >> 1];
  // A 4-byte instruction just before may be dropped too: its page counts
  // as written as well.
  if (m.written != nullptr) [[unlikely]] {
    NoteWritten(*m.written, a);
    if (a >= 2) NoteWritten(*m.written, a - 2);
  }
  // The second word of a decoded 4-byte instruction: that one goes too.
  if (a >= 2 && d[-1].kind > K_Covered && d[-1].size == 4) d[-1].kind = K_Stale;
  d->kind = K_Stale;
}

uint8_t PeekByte(const Machine& m, uint32_t a) { return m.mem[a & 0xFFFFFF]; }

uint16_t PeekWord(const Machine& m, uint32_t a) {
  a &= 0xFFFFFE;
  return Rd16(&m.mem[a]);
}

void PokeWord(Machine& m, uint32_t a, uint16_t v) {
  a &= 0xFFFFFE;
  Wr16(&m.mem[a], v);
  Invalidate(m, a);
  if (a == A_CP) m.cp = v;
  BusWritten(m, a);
}

uint8_t ReadByte(Machine& m, uint32_t a) {
  a &= 0xFFFFFF;
  if (a < g_flashReadTop && FlashAt(a)) [[unlikely]]
    return uint8_t(FlashRead(m, a & ~1u) >> 8 * (a & 1));
  if (m.tracing) m.reads.push_back({a, 1, m.mem[a], m.mem[a]});
  if (InSfrArea(a)) OnRegisterRead(m, a & ~1u);
  return m.mem[a];
}

uint16_t ReadWord(Machine& m, uint32_t a) {
  a &= 0xFFFFFE;
  if (a < g_flashReadTop && FlashAt(a)) [[unlikely]] return FlashRead(m, a);
  if (m.tracing) m.reads.push_back({a, 2, Rd16(&m.mem[a]), Rd16(&m.mem[a])});
  if (InSfrArea(a)) OnRegisterRead(m, a);
  return Rd16(&m.mem[a]);
}

void WriteByte(Machine& m, uint32_t a, uint8_t v) {
  a &= 0xFFFFFF;
  uint32_t w = a & ~1u;
  if (a < g_flashWriteTop && FlashAt(a)) [[unlikely]] return FlashWrite(m, a, v, true);
  if (!InSfrArea(a)) {
    if (m.tracing) Record(m, a, 1, m.mem[a], v);
    m.mem[a] = v;
    Invalidate(m, a);
    return;
  }
  if (!Writable(w)) return;
  uint16_t before = Rd16(&m.mem[w]);
  m.mem[a] = v;
  uint16_t after = Shape(w, Rd16(&m.mem[w]));
  Wr16(&m.mem[w], after);
  Record(m, a, 1, uint16_t(before >> (8 * (a & 1)) & 0xFF), v);
  BusWritten(m, w);
  AfterRegisterWrite(m, a, before, after);
  if (g_flashWriteTop) FlashBusChanged(m, w);
  if (m.cfg.vcd) VcdSample(m);
}

void WriteWord(Machine& m, uint32_t a, uint16_t v) {
  a &= 0xFFFFFE;
  if (a < g_flashWriteTop && FlashAt(a)) [[unlikely]] return FlashWrite(m, a, v, false);
  if (!InSfrArea(a)) {
    if (m.tracing) Record(m, a, 2, Rd16(&m.mem[a]), v);
    Wr16(&m.mem[a], v);
    Invalidate(m, a);
    return;
  }
  if (!Writable(a)) return;
  v = Shape(a, v);
  uint16_t before = Rd16(&m.mem[a]);
  Wr16(&m.mem[a], v);
  Record(m, a, 2, before, v);
  BusWritten(m, a);
  AfterRegisterWrite(m, a, before, v);
  if (g_flashWriteTop) FlashBusChanged(m, a);
  if (m.cfg.vcd) VcdSample(m);
}

uint16_t Psw(const Machine& m) { return Rd16(&m.mem[A_PSW]); }
uint16_t Cp(const Machine& m) { return Rd16(&m.mem[A_CP]); }
uint16_t Gpr(const Machine& m, int k) { return Rd16(&m.mem[uint16_t(Cp(m) + 2 * k)]); }
bool Segmented(const Machine& m) { return !(Rd16(&m.mem[A_SYSCON]) & SYSCON_SGTDIS); }

namespace {

// The registers as a reset leaves them.
void ResetRegisters(Machine& m) {
  for (uint32_t a = 0xFE00; a < 0x10000; a += 2) Wr16(&m.mem[a], 0);
  for (uint32_t a = 0xF000; a < 0xF200; a += 2) Wr16(&m.mem[a], 0);
  for (int k = 0; k < 4; ++k) Wr16(&m.mem[A_DPP0 + 2u * k], uint16_t(k));
  Wr16(&m.mem[A_CP], 0xFC00);
  Wr16(&m.mem[A_SP], 0xFC00);
  Wr16(&m.mem[A_STKUN], 0xFC00);
  Wr16(&m.mem[A_STKOV], 0xFA00);
  Wr16(&m.mem[A_ONES], 0xFFFF);
  ResetTiming(m);  // BUSCON0 and SYSCON from the board's configuration pins
  m.cp = 0xFC00;
  m.idling = false;
  m.extLeft = 0;
  m.extPage = m.extSeg = m.extReg = false;
  m.trapBits = 0;
  m.wdtOn = true;
  m.timersOn = 0;
  m.ccMatched = 0;
  m.adc = {};
  for (PwmChannel& c : m.pwm) c = {};
  m.pwmOn = 0;
  m.ssc = {};
  for (uint16_t& l : m.latch) l = 0;
  for (int k = 0; k < kPortCount; ++k) ShowPort(m, k);  // all pins inputs: the driven levels
  m.initDone = false;
  m.wdtDue = m.cycles + 131072;  // WDTIN = 0, WDTREL = 0: 2 x 65536 states
  m.attention = true;
  // Execution starts at the reset vector; a program without one (compiled to
  // run from another address) starts at its first instruction.
  // A HEX image has no lines: it starts at 0, or at its lowest byte.
  const Program& p = *m.prog;
  if (p.code.empty()) m.ip = (p.data.empty() || p.data.count(0)) ? 0 : p.data.begin()->first & ~1u;
  else m.ip = p.at.count(0) ? 0 : p.code.front().addr;
  Wr16(&m.mem[A_CSP], uint16_t(m.ip >> 16));
}

}  // namespace

void Reset(Machine& m, const Program& p, const Config& cfg) {
  m.prog = &p;
  m.cfg = cfg;
  m.mem.reset(static_cast<uint8_t*>(std::calloc(kMemSize + 4, 1)));  // +4: a fetch at the top reads on
  // One more record: a 4-byte instruction at the top marks the word after it.
  m.dec.reset(static_cast<Decoded*>(std::calloc(kMemSize / 2 + 1, sizeof(Decoded))));
  for (auto& [a, b] : p.data) m.mem[a & 0xFFFFFF] = b;
  // Only where the image put an instruction can a jump land; in an image
  // without lines (HEX), at any word it loaded.
  for (const Instr& in : p.code) m.dec[(in.addr & 0xFFFFFF) >> 1].kind = K_Stale;
  if (p.code.empty())
    for (auto& [a, b] : p.data) m.dec[(a & 0xFFFFFF) >> 1].kind = K_Stale;
  // Time starts with the pipeline filling.
  m.cycles = 6;
  ResetRegisters(m);
  PlanEvents(m);
  if (m.dec[m.ip >> 1].kind == K_None) {
    m.stopped = true;
    m.status = 0;
  }
}

void ChipReset(Machine& m) {
  ResetRegisters(m);
  PlanEvents(m);
}

}  // namespace c167sim
