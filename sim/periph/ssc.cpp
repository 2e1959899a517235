// The synchronous serial channel (SSC): master and slave, with its timing.
//
// SSCCON has two views. While SSCEN = 0 it holds the set-up: data width
// (SSCBM + 1 bits), bit order (SSCHB), clock phase and polarity (SSCPH,
// SSCPO), the error interrupt enables and SSCMS. The write that sets SSCEN
// keeps that set-up, and the register then shows the operating view: the
// error flags TE, RE, PE, BE (bits 8..11, software clears them), SSCBSY
// (bit 12) and the bits shifted so far (SSCBC, bits 3..0).
//
// A bit takes 2 (SSCBR + 1) states. As master, a write of SSCTB starts a
// transfer at once when none is running (SSCTB goes into the shift register
// and SSCTIR is set) or waits for the end of the one that runs and follows
// it without a gap; at the end of a character SSCRB holds what came in and
// SSCRIR is set. As slave, the transfers come from the master on the other
// side, at the times the stimulus file gives and the same bit time; a
// transfer that finds no new SSCTB sends the old one again and sets TE. An
// unread SSCRB overwritten sets RE. An error with its enable bit requests
// SSCEIR. Phase and baud-rate errors are not modelled (the other side's
// clock is always right).
//
// The other side of the line (stimulus.h): the words a slave device answers
// a master with, each taken by the first transfer that begins at or after
// its time (a transfer that finds none reads all ones, the idle line), or
// MRST tied to MTSR (loopback); for a slave, the words its master sends.
// MRST (P3.8), MTSR (P3.9) and SCLK (P3.13) are in the --vcd file bit by
// bit while SSCEN is set.
#include <algorithm>

#include "chip/sfr.h"
#include "sim/cpu/machine.h"
#include "sim/periph/periph.h"
#include "sim/periph/stimulus.h"
#include "sim/periph/vcd.h"

namespace c167sim {
namespace {

constexpr uint16_t IC_IR = 0x80;
constexpr uint16_t EN = 0x8000, MS = 0x4000, BSY = 0x1000, HB = 0x0010, PH = 0x0020, PO = 0x0040;
constexpr uint16_t TE = 0x0100, RE = 0x0200;  // flags; the enables sit at the same bits of the set-up
constexpr int kMrst = 8, kMtsr = 9, kSclk = 13;

uint16_t Con(const Machine& m) { return Rd16(&m.mem[A_SSCCON]); }
bool Enabled(const Machine& m) { return Con(m) & EN; }
bool Master(const Machine& m) { return Con(m) & MS; }
int Bits(const Machine& m) { return std::max(2, (m.ssc.ctl & 0xF) + 1); }
uint16_t Mask(const Machine& m) { return uint16_t(0xFFFFu >> (16 - Bits(m))); }
uint64_t BitStates(const Machine& m) { return 2 * (uint64_t(Rd16(&m.mem[A_SSCBR])) + 1); }

void Request(Machine& m, uint32_t ic) {
  Wr16(&m.mem[ic], uint16_t(Rd16(&m.mem[ic]) | IC_IR));
  m.attention = true;
}

// Sets an error flag; its enable bit of the set-up requests SSCEIR.
void Error(Machine& m, uint16_t flag) {
  Wr16(&m.mem[A_SSCCON], uint16_t(Con(m) | flag));
  if (m.ssc.ctl & flag) Request(m, A_SSCEIC);
}

// The level of bit i of a word on the line, in the order SSCHB gives.
int LineBit(const Machine& m, uint16_t w, int i) {
  int n = Bits(m);
  return (m.ssc.ctl & HB) ? (w >> (n - 1 - i)) & 1 : (w >> i) & 1;
}

// The idle levels: the clock at SSCPO, the data lines high.
void ShowIdle(Machine& m, uint64_t at) {
  if (!m.cfg.vcd) return;
  VcdPinLevel(m, at, A_P3, kSclk, (m.ssc.ctl & PO) ? 1 : 0);
  VcdPinLevel(m, at, A_P3, kMtsr, 1);
  VcdPinLevel(m, at, A_P3, kMrst, 1);
}

// One character on the three lines, from m.ssc.start on: each bit cell
// has a leading and a trailing clock edge; with SSCPH = 0 the data change
// on the leading edge (at the cell's start), with SSCPH = 1 on the trailing
// one (the first bit is on the line before the first edge).
void ShowFrame(Machine& m, uint16_t mtsr, uint16_t mrst) {
  if (!m.cfg.vcd) return;
  uint64_t t = BitStates(m), s = m.ssc.start;
  int idle = (m.ssc.ctl & PO) ? 1 : 0;
  bool late = m.ssc.ctl & PH;
  for (int i = 0; i < Bits(m); ++i) {
    uint64_t cell = s + uint64_t(i) * t;
    VcdPinLevel(m, cell, A_P3, kMtsr, LineBit(m, mtsr, i));
    VcdPinLevel(m, cell, A_P3, kMrst, LineBit(m, mrst, i));
    VcdPinLevel(m, late ? cell + t / 2 : cell, A_P3, kSclk, 1 - idle);
    VcdPinLevel(m, late ? cell + t : cell + t / 2, A_P3, kSclk, idle);
  }
}

// A transfer begins at `at` with the word in SSCTB.
void Begin(Machine& m, uint64_t at) {
  SscState& s = m.ssc;
  uint16_t tb = uint16_t(Rd16(&m.mem[A_SSCTB]) & Mask(m));
  if (!Master(m) && !s.tbNew) Error(m, TE);
  // SSCTB is free again: a slave's word written while nothing ran went
  // into the shift register (and freed SSCTB) at once.
  if (Master(m) || s.tbFull) Request(m, A_SSCTIC);
  s.tbNew = s.tbFull = false;
  s.out = tb;
  s.busy = true;
  s.start = at;
  s.end = at + uint64_t(Bits(m)) * BitStates(m);
  uint16_t other;
  if (Master(m)) other = StimulusSscLoopback() ? tb : uint16_t(StimulusSscAnswer(at));
  else other = uint16_t(StimulusSscTake());
  s.in = uint16_t(other & Mask(m));
  ShowFrame(m, Master(m) ? s.out : s.in, Master(m) ? s.in : s.out);
}

// The character that ends at m.ssc.end is in.
void Finish(Machine& m) {
  SscState& s = m.ssc;
  if (s.rbFull) Error(m, RE);
  Wr16(&m.mem[A_SSCRB], s.in);
  s.rbFull = true;
  s.busy = false;
  s.ready = s.end;
  Request(m, A_SSCRIC);
}

// What SSCCON shows in the operating view: SSCBSY and SSCBC from the time.
void ShowStatus(Machine& m) {
  uint16_t con = uint16_t(Con(m) & ~(BSY | 0x000F));
  if (m.ssc.busy) {
    uint64_t done = (m.cycles - std::min(m.cycles, m.ssc.start)) / BitStates(m);
    con = uint16_t(con | BSY | std::min<uint64_t>(done, uint64_t(Bits(m) - 1)));
  }
  Wr16(&m.mem[A_SSCCON], con);
}

// The cycle at which the next transfer of a slave can begin: at its time,
// but not before the slave was enabled or its character before ended.
uint64_t SlaveNext(const Machine& m) {
  uint64_t t = StimulusSscTime();
  return t == UINT64_MAX ? t : std::max({t, m.ssc.ready, m.ssc.busy ? m.ssc.end : 0});
}

}  // namespace

uint16_t SscPins(const Machine& m) { return Enabled(m) ? uint16_t(1u << kMrst | 1u << kMtsr | 1u << kSclk) : 0; }

void SyncSsc(Machine& m) {
  if (!Enabled(m)) return;
  SscState& s = m.ssc;
  while (true) {
    if (s.busy && s.end <= m.cycles) {
      uint64_t end = s.end;
      Finish(m);
      if (Master(m) && s.tbFull) Begin(m, end);
      continue;
    }
    if (!Master(m) && !s.busy && SlaveNext(m) <= m.cycles) {
      Begin(m, SlaveNext(m));
      continue;
    }
    break;
  }
  ShowStatus(m);
}

uint64_t NextSscEvent(const Machine& m) {
  if (!Enabled(m)) return UINT64_MAX;
  if (m.ssc.busy) return m.ssc.end;
  return Master(m) ? UINT64_MAX : SlaveNext(m);
}

bool OnSscRead(Machine& m, uint32_t w) {
  if (w != A_SSCCON && w != A_SSCRB) return false;
  SyncSsc(m);
  if (w == A_SSCRB) m.ssc.rbFull = false;
  return true;
}

bool OnSscWrite(Machine& m, uint32_t w, uint16_t before, uint16_t after) {
  if (w != A_SSCCON && w != A_SSCTB && w != A_SSCRB && w != A_SSCBR) return false;
  Wr16(&m.mem[w], before);
  SyncSsc(m);
  SscState& s = m.ssc;
  if (w == A_SSCRB) return true;  // read only
  Wr16(&m.mem[w], after);
  if (w == A_SSCCON) {
    if (!(before & EN) || !(after & EN)) {
      // The set-up view: a write sets the channel up afresh.
      s = {};
      s.ctl = uint16_t(after & 0x5FFF);
      if (after & EN) {
        s.ready = m.cycles;
        Wr16(&m.mem[A_SSCCON], uint16_t(after & (EN | MS)));
        ShowIdle(m, m.cycles);
      }
    } else {
      s.ctl = uint16_t((s.ctl & ~MS) | (after & MS));
      Wr16(&m.mem[A_SSCCON], uint16_t(after & (EN | MS | 0x0F00)));
    }
    ShowStatus(m);
  } else if (w == A_SSCTB && Enabled(m)) {
    if (s.busy) s.tbFull = true;  // follows the character that runs
    else if (Master(m)) Begin(m, m.cycles);
    else Request(m, A_SSCTIC);    // waits in the shift register for the master's clock
    s.tbNew = true;
  }
  PlanEvents(m);
  return true;
}

}  // namespace c167sim
