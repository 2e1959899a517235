// Registers nothing in the simulator gives meaning to. A program that
// reads or writes one gets plain memory; the first access to each is told
// on standard error, with the source line of the instruction when the
// debug information has one, so that a program written for a peripheral
// the simulator lacks does not fail without a word.
//
// Modelled: the core's registers (DPPs, CSP, MDH/MDL/MDC, CP, SP, STKOV,
// STKUN, PSW, SYSCON, ZEROS, ONES, TFR), BUSCON0 (the external bus's
// cycle), the watchdog (WDTCON), serial
// channel 0, the timers and CAPCOM channels, the PWM module, the SSC, the
// A/D converter's ADCON and
// ADDAT, every interrupt control register (a program may request any
// interrupt by setting its xxIR), and the ports P2, P3, P7, P8 with their
// direction registers. Memory on purpose: the open-drain registers (ODP2,
// ODP3, ODP6, ODP7, ODP8), since an output pin shows its latch as if each
// open-drain pin had its pull-up. BUSCON1..4 and ADDRSEL1..4 are told:
// every external access takes BUSCON0's cycle, whatever window it lies in
// (with --flash their windows put the board's RAM over the flash).
#include <bitset>

#include "chip/sfr.h"
#include "sim/debuginfo.h"
#include "sim/periph/flash.h"
#include "sim/periph/periph.h"
#include "sim/run.h"

namespace c167sim {
namespace {

struct Range { uint16_t from, to; };

constexpr Range kModelled[] = {
    {0xFE00, 0xFE16},  // DPP0..3, CSP, MDH, MDL, CP, SP, STKOV, STKUN
    {0xFE40, 0xFE56},  // T2..T6, CAPREL, T0, T1, T0REL, T1REL
    {0xFE60, 0xFE9E},  // CC16..CC31, CC0..CC15
    {0xFE30, 0xFE36},  // PW0..PW3
    {0xFEA0, 0xFEA0},  // ADDAT
    {0xFEB0, 0xFEB4},  // S0TBUF, S0RBUF, S0BG
    {0xFF0C, 0xFF12},  // BUSCON0, MDC, PSW, SYSCON
    {0xFF1C, 0xFF1E},  // ZEROS, ONES
    {0xFF20, 0xFF28},  // T78CON, CCM4..CCM7
    {0xFF30, 0xFF32},  // PWMCON0, PWMCON1
    {0xFF40, 0xFF48},  // T2CON..T6CON
    {0xFF50, 0xFF58},  // T01CON, CCM0..CCM3
    {0xFFA0, 0xFFA0},  // ADCON
    {0xFFAC, 0xFFB2},  // TFR, WDTCON, S0CON, SSCCON
    {0xFFC0, 0xFFC6},  // P2, DP2, P3, DP3
    {0xFFD0, 0xFFD6},  // P7, DP7, P8, DP8
    {0xF030, 0xF03E},  // PT0..PT3, PP0..PP3
    {0xF050, 0xF056},  // T7, T8, T7REL, T8REL
    {0xF0B0, 0xF0B4},  // SSCTB, SSCRB, SSCBR
    {0xF1C2, 0xF1C2}, {0xF1C6, 0xF1C6}, {0xF1CE, 0xF1CE}, {0xF1D2, 0xF1D2},
    {0xF1D6, 0xF1D6},  // ODP2, ODP3, ODP6, ODP7, ODP8 (memory on purpose)
};

bool IsInterruptControl(uint32_t w) {
  for (int v = 16; v <= 71; ++v)
    if (IcAddress(v) == w) return true;
  return false;
}

// One bit per word of the ESFR area (0F000h..) and the SFR area (0FE00h..).
using Words = std::bitset<512>;

int Slot(uint32_t w) { return w >= 0xFE00 ? 256 + int((w - 0xFE00) / 2) : int((w - 0xF000) / 2); }

// Every SFR access asks: the answer is a table made once.
const Words& ModelledWords() {
  static const Words words = [] {
    Words b;
    for (uint32_t w = 0xF000; w < 0x10000; w += 2) {
      if (!InSfrArea(w)) continue;
      bool in = IsInterruptControl(w);
      for (const Range& r : kModelled) in = in || (w >= r.from && w <= r.to);
      b[Slot(w)] = in;
    }
    return b;
  }();
  return words;
}

Words g_told;

}  // namespace

void NoteRegisterAccess(Machine& m, uint32_t w, bool write) {
  if (m.cfg.notes == nullptr || ModelledWords()[Slot(w)] || g_told[Slot(w)] || FlashBusRegister(w)) return;
  g_told[Slot(w)] = true;
  std::string name = SfrName(w);
  char addr[16];
  std::snprintf(addr, sizeof addr, "%04Xh", unsigned(w));
  std::string where = Where(m, m.at);
  if (m.cfg.debug) {
    std::string src = SourceAt(*m.cfg.debug, m.at);
    if (!src.empty()) where = src;
  }
  std::fprintf(m.cfg.notes, "c167sim: %s: %s of %s%s%s, which the simulator does not model (plain memory)\n",
               where.c_str(), write ? "write" : "read", name.empty() ? "" : name.c_str(),
               name.empty() ? "" : " at ", addr);
}

}  // namespace c167sim
