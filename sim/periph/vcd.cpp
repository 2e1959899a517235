// The Value Change Dump (--vcd): the board's signals over the run.
//
// Variables, in this order (a viewer or decoder that numbers channels sees
// the two serial lines first):
//   serial.TXD0, serial.RXD0   the line levels of channel 0, bit by bit
//   P2.P2_0 .. P8.DP8_15       each port pin's level (what a read of the
//                              port gives: the latch on an output, 0 on an
//                              input; XOR PinDrive, and on P3.8, P3.9 and
//                              P3.13 the SSC's lines while it runs) and its
//                              direction (1: output)
//   irq.CC0IR .. irq.S0TBIR    the request flag (xxIC bit 7) of each source
//   sfr.NAME                   16 bits, each SFR given with --vcd-var
//   var.NAME                   16 bits, each module variable given with it
//                              (INTEGER or BOOLEAN, from rukc -db1's debug
//                              information); the run then goes step by step
// One time unit is the largest of 1, 10, 100 fs .. s that divides the
// state time of --clock (50 ns at 20 MHz: 10 ns); a clock whose state time
// is no whole number of femtoseconds is written in fs, rounded.
//
// A frame is drawn only where the line takes time: a byte that moves at
// once (no --baud and no baud-rate generator running) leaves the lines
// idle. A received byte is complete when it arrives, so its frame lies
// before the moment it was noticed; changes are therefore held, sorted by
// time, and written once nothing earlier can come.
#include "sim/periph/vcd.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "asm/text.h"
#include "asm/debuginfo.h"
#include "chip/sfr.h"
#include "sim/periph/periph.h"

namespace c167sim {
namespace {

enum Kind : uint8_t { kLine, kPin, kDir, kFlag, kSfr, kVar };

struct Signal {
  std::string scope, name;
  Kind kind;
  int width;      // 1, or 16 for an SFR
  uint32_t addr;  // port, direction, IC register or SFR
  int bit;
};

struct Change {
  uint64_t cycle;
  uint32_t signal;
  uint32_t value;
};

constexpr uint32_t kTxd = 0, kRxd = 1;  // the first two signals

std::FILE* g_out = nullptr;
std::vector<Signal> g_signals;
std::vector<uint32_t> g_noted;  // last value queued, per signal
std::vector<uint32_t> g_shown;  // last value written, per signal
std::vector<Change> g_held;
uint64_t g_lag = 0;             // the longest frame so far: how far back a change can lie
uint64_t g_txFree = 0, g_rxFree = 0;  // the cycle at which each line is idle again
uint64_t g_unitsPerSecond = 0;  // 1e15 / the time unit in fs
uint64_t g_clockHz = 0;
uint64_t g_lastUnit = UINT64_MAX;
uint64_t g_written = 0;         // changes before this cycle are in the file
bool g_vars = false;            // a module variable is shown: every step is sampled

// The time unit for a clock: its name and how many go into a second.
void ChooseUnit(uint64_t clockHz, char* name, size_t size) {
  static const char* const kNames[] = {"fs", "ps", "ns", "us", "ms", "s"};
  constexpr uint64_t kFsPerS = 1'000'000'000'000'000ull;
  uint64_t unitFs = 1;
  if (kFsPerS % clockHz == 0) {
    uint64_t stateFs = kFsPerS / clockHz;
    while (unitFs * 10 <= kFsPerS && stateFs % (unitFs * 10) == 0) unitFs *= 10;
  }
  int power = 0;
  for (uint64_t u = unitFs; u >= 10; u /= 10) ++power;
  int scale = power >= 15 ? 15 : power / 3 * 3;
  uint64_t lead = 1;
  for (int k = scale; k < power; ++k) lead *= 10;
  std::snprintf(name, size, "%" PRIu64 " %s", lead, kNames[scale / 3]);
  g_unitsPerSecond = kFsPerS / unitFs;
}

uint64_t Units(uint64_t cycle) {
  if (g_unitsPerSecond % g_clockHz == 0) return cycle * (g_unitsPerSecond / g_clockHz);
  return uint64_t(std::llround(static_cast<long double>(cycle) * g_unitsPerSecond / g_clockHz));
}

// Short identifier codes from the printable characters, without '#' and
// '$' that begin times and keywords (some readers trip on them).
std::string Code(uint32_t k) {
  static const std::string kChars = [] {
    std::string s;
    for (char c = '!'; c <= '~'; ++c)
      if (c != '#' && c != '$') s += c;
    return s;
  }();
  std::string s;
  do {
    s += kChars[k % kChars.size()];
    k /= uint32_t(kChars.size());
  } while (k);
  return s;
}

uint32_t Value(const Machine& m, const Signal& s) {
  switch (s.kind) {
    case kLine: return 1;
    case kSfr:
    case kVar: return Rd16(&m.mem[s.addr]);
    case kPin: return ((Rd16(&m.mem[s.addr]) ^ PinDrive(m, s.addr)) >> s.bit) & 1u;
    default: return (Rd16(&m.mem[s.addr]) >> s.bit) & 1u;
  }
}

void Add(const std::string& scope, const std::string& name, Kind kind, int width, uint32_t addr,
         int bit) {
  g_signals.push_back({scope, name, kind, width, addr, bit});
}

void Declare() {
  std::string scope;
  for (uint32_t k = 0; k < g_signals.size(); ++k) {
    const Signal& s = g_signals[k];
    if (s.scope != scope) {
      if (!scope.empty()) std::fputs("$upscope $end\n", g_out);
      std::fprintf(g_out, "$scope module %s $end\n", s.scope.c_str());
      scope = s.scope;
    }
    std::fprintf(g_out, "$var %s %d %s %s $end\n", s.width == 1 ? "wire" : "reg", s.width,
                 Code(k).c_str(), s.name.c_str());
  }
  if (!scope.empty()) std::fputs("$upscope $end\n", g_out);
}

void WriteValue(uint32_t k, uint32_t v) {
  const Signal& s = g_signals[k];
  if (s.width == 1) {
    std::fprintf(g_out, "%u%s\n", unsigned(v), Code(k).c_str());
    return;
  }
  char bits[17];
  for (int b = 0; b < 16; ++b) bits[b] = (v >> (15 - b)) & 1 ? '1' : '0';
  bits[16] = 0;
  std::fprintf(g_out, "b%s %s\n", bits, Code(k).c_str());
}

// Writes the held changes before `limit`, in time order.
void Flush(uint64_t limit) {
  std::stable_sort(g_held.begin(), g_held.end(),
                   [](const Change& a, const Change& b) { return a.cycle < b.cycle; });
  size_t n = 0;
  for (; n < g_held.size() && g_held[n].cycle < limit; ++n) {
    const Change& c = g_held[n];
    if (g_shown[c.signal] == c.value) continue;
    uint64_t t = Units(c.cycle);
    if (t != g_lastUnit) std::fprintf(g_out, "#%" PRIu64 "\n", t);
    g_lastUnit = t;
    WriteValue(c.signal, c.value);
    g_shown[c.signal] = c.value;
  }
  g_held.erase(g_held.begin(), g_held.begin() + long(n));
  g_written = std::max(g_written, limit);
}

void Hold(const Machine& m, uint64_t cycle, uint32_t signal, uint32_t value) {
  g_held.push_back({std::max(cycle, g_written), signal, value});  // times never go back
  g_noted[signal] = value;
  if (g_held.size() >= 65536) Flush(m.cycles > g_lag ? m.cycles - g_lag : 0);
}

// Start bit, 8 data bits LSB first, stop bits: the level of bit i.
uint32_t FrameBit(uint8_t byte, int i) {
  if (i == 0) return 0;
  if (i <= 8) return (byte >> (i - 1)) & 1u;
  return 1;
}

void Frame(const Machine& m, uint32_t line, uint8_t byte, uint64_t start, uint64_t frame, int bits) {
  g_lag = std::max(g_lag, frame);
  for (int i = 0; i < bits; ++i) Hold(m, start + uint64_t(i) * frame / uint64_t(bits), line, FrameBit(byte, i));
  Hold(m, start + frame, line, 1);
}

// A module variable of one word by its name, from the debug information.
const DebugVar* GlobalWord(const Machine& m, const std::string& name) {
  if (!m.cfg.debug) return nullptr;
  for (const DebugVar& v : m.cfg.debug->module)
    if (v.kind == "global" && v.name == name && (v.type == "INTEGER" || v.type == "BOOLEAN") &&
        ParseNumber(v.where))
      return &v;
  return nullptr;
}

}  // namespace

bool VcdStart(Machine& m, const std::vector<std::string>& sfrs, std::string& err) {
  g_out = m.cfg.vcd;
  g_signals.clear();
  g_held.clear();
  g_lag = g_txFree = g_rxFree = g_written = 0;
  g_lastUnit = UINT64_MAX;
  g_clockHz = m.cfg.clockHz;
  Add("serial", "TXD0", kLine, 1, 0, 0);
  Add("serial", "RXD0", kLine, 1, 0, 0);
  for (const PortDesc& p : kPorts) {
    std::string n = std::to_string(p.number);
    for (int b = 0; b < 16; ++b) Add("P" + n, "P" + n + "_" + std::to_string(b), kPin, 1, p.port, b);
    for (int b = 0; b < 16; ++b) Add("P" + n, "DP" + n + "_" + std::to_string(b), kDir, 1, p.dir, b);
  }
  for (int v = 16; v <= 71; ++v) {
    uint16_t ic = IcAddress(v);
    std::string name = SfrName(ic);
    Add("irq", name.substr(0, name.size() - 1) + "R", kFlag, 1, ic, 7);  // S0TIC: S0TIR
  }
  g_vars = false;
  for (const std::string& s : sfrs) {
    if (auto a = SfrAddress(Upper(s))) {
      Add("sfr", Upper(s), kSfr, 16, *a, 0);
      continue;
    }
    const DebugVar* v = GlobalWord(m, s);
    if (!v) {
      err = "--vcd-var " + s + ": no such SFR" +
            (m.cfg.debug ? ", nor a global INTEGER or BOOLEAN variable" : " (variables need rukc -db1)");
      return false;
    }
    Add("var", s, kVar, 16, uint32_t(*ParseNumber(v->where)) & 0xFFFFFE, 0);
    g_vars = true;
  }
  char unit[16];
  ChooseUnit(g_clockHz, unit, sizeof unit);
  std::fprintf(g_out, "$version c167sim (rukc) $end\n$timescale %s $end\n", unit);
  Declare();
  std::fputs("$enddefinitions $end\n#0\n$dumpvars\n", g_out);
  g_lastUnit = 0;
  g_noted.assign(g_signals.size(), 0);
  for (uint32_t k = 0; k < g_signals.size(); ++k) {
    g_noted[k] = Value(m, g_signals[k]);
    WriteValue(k, g_noted[k]);
  }
  std::fputs("$end\n", g_out);
  g_shown = g_noted;
  return true;
}

void VcdSample(Machine& m) {
  // Memory writes reach the peripherals only in the SFR areas: a variable
  // is seen by sampling after every instruction.
  if (g_vars) m.attention = true;
  uint16_t ssc = SscPins(m);  // the SSC tells its pins' levels itself
  for (uint32_t k = kRxd + 1; k < g_signals.size(); ++k) {
    const Signal& s = g_signals[k];
    if (s.kind == kPin && s.addr == A_P3 && ((ssc >> s.bit) & 1)) continue;
    uint32_t v = Value(m, s);
    if (v != g_noted[k]) Hold(m, m.cycles, k, v);
  }
}

void VcdPin(Machine& m, int k, int bit, uint64_t cycle) {
  for (uint32_t s = kRxd + 1; s < g_signals.size(); ++s) {
    const Signal& g = g_signals[s];
    if (g.kind != kPin || g.addr != kPorts[k].port || g.bit != bit) continue;
    uint32_t v = Value(m, g);
    if (v != g_noted[s]) Hold(m, cycle, s, v);
    return;
  }
}

void VcdSent(Machine& m, uint8_t byte, uint64_t frame, int bits) {
  uint64_t start = std::max(m.cycles, g_txFree);
  Frame(m, kTxd, byte, start, frame, bits);
  g_txFree = start + frame;
}

void VcdReceived(Machine& m, uint8_t byte, uint64_t end, uint64_t frame, int bits) {
  uint64_t start = std::max(end > frame ? end - frame : 0, g_rxFree);
  Frame(m, kRxd, byte, start, frame, bits);
  g_rxFree = start + frame;
}

void VcdPinLevel(Machine& m, uint64_t cycle, uint32_t port, int bit, int level) {
  for (uint32_t k = kRxd + 1; k < g_signals.size(); ++k) {
    const Signal& s = g_signals[k];
    if (s.kind != kPin || s.addr != port || s.bit != bit) continue;
    if (cycle < m.cycles) g_lag = std::max(g_lag, m.cycles - cycle);
    Hold(m, cycle, k, uint32_t(level));
    return;
  }
}

void VcdFinish(Machine& m) {
  VcdSample(m);
  Flush(UINT64_MAX);
  uint64_t end = Units(std::max({m.cycles, g_txFree, g_rxFree}));
  if (g_lastUnit == UINT64_MAX || end > g_lastUnit) std::fprintf(g_out, "#%" PRIu64 "\n", end);
  g_signals.clear();
  g_held.clear();
  g_out = nullptr;
}

}  // namespace c167sim
