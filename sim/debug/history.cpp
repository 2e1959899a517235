// The history of a run: snapshots of the whole machine, taken as the
// program runs forwards, and going back to one of them.
//
// A snapshot holds the machine's registers and fields (a copy of Machine
// without its memory blocks), the register and SFR area 0F000h..0FFFFh
// whole, and the 256-byte pages written since the snapshot before, as they
// are at its step. A page's bytes at snapshot k are those of the latest
// snapshot up to k that holds it, or the program's image. Writes are noted
// through the decoded records: a snapshot marks the records of the pages
// it took K_Clean, and the first write to such a word reaches
// InvalidateDecoded, which notes its page (Machine::written).
//
// Snapshots come every kInterval steps. Past kBudget snapshots (or
// kByteBudget bytes) every second one of the older half goes, its pages
// passed on to the next: the recent past stays dense, the distant past
// thins out geometrically, and memory stays bounded.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "sim/debug/reverse.h"
#include "sim/debug/state.h"
#include "sim/periph/serialport.h"
#include "sim/periph/stimulus.h"
#include "sim/run.h"

namespace c167sim::debug {
namespace {

constexpr uint64_t kInterval = 25'000;
constexpr size_t kBudget = 64;
constexpr uint64_t kByteBudget = 64u << 20;
constexpr uint32_t kPage = 1u << kPageBits;
constexpr uint32_t kAreaStart = 0xF000, kAreaEnd = 0x10000;  // registers, IRAM, SFRs, ESFRs

struct Snapshot {
  uint64_t step = 0;
  Machine core;           // without memory blocks, serial output and input
  size_t outputSize = 0;  // the serial output so far (the live output is a longer copy)
  StimulusPlace stimulus;
  std::vector<uint8_t> area;
  std::map<uint32_t, std::vector<uint8_t>> pages;
};

std::vector<Snapshot> g_snaps;
PageLog g_log;
std::vector<uint8_t> g_held;      // a flag for each page some snapshot holds
std::vector<uint32_t> g_heldList;
uint64_t g_furthest = 0;
bool g_on = false;

// Marks the undecoded records of a page: the next write to them is noted.
void MarkClean(uint32_t page) {
  Decoded* d = &g.m.dec[(page << kPageBits) >> 1];
  for (uint32_t k = 0; k < kPage / 2; ++k)
    if (d[k].kind == K_Stale) d[k].kind = K_Clean;
}

// Drops the decodings of a page whose bytes were put back (and of a 4-byte
// instruction reaching into it): they decode again, and count as clean.
void Redecode(uint32_t from, uint32_t to) {
  if (from >= 2 && g.m.dec[(from - 2) >> 1].kind > K_Covered && g.m.dec[(from - 2) >> 1].size == 4)
    g.m.dec[(from - 2) >> 1].kind = K_Clean;
  for (uint32_t a = from; a < to; a += 2)
    if (g.m.dec[a >> 1].kind != K_None) g.m.dec[a >> 1].kind = K_Clean;
}

// The page's bytes as the program's image loaded them.
std::vector<uint8_t> Initial(uint32_t page) {
  std::vector<uint8_t> bytes(kPage, 0);
  const uint32_t base = page << kPageBits;
  const auto& data = g.prog->data;
  for (auto it = data.lower_bound(base); it != data.end() && it->first < base + kPage; ++it)
    bytes[it->first - base] = it->second;
  return bytes;
}

const std::vector<uint8_t> Version(size_t k, uint32_t page) {
  for (size_t j = k + 1; j-- > 0;) {
    auto it = g_snaps[j].pages.find(page);
    if (it != g_snaps[j].pages.end()) return it->second;
  }
  return Initial(page);
}

void Hold(uint32_t page) {
  if (g_held[page]) return;
  g_held[page] = 1;
  g_heldList.push_back(page);
}

// The machine now as snapshot s; `all`: every page that differs from the
// image, not only those written since the last one.
void Take(bool all) {
  Snapshot s;
  s.step = g.m.steps;
  // Output and input are long strings that only grow or never change:
  // kept aside, not copied.
  std::string output = std::move(g.m.output), input = std::move(g.m.cfg.input);
  g.m.changes.clear();
  g.m.reads.clear();
  s.core = g.m;
  g.m.output = std::move(output);
  g.m.cfg.input = std::move(input);
  s.outputSize = g.m.output.size();
  s.stimulus = StimulusTell();
  s.area.assign(&g.m.mem[kAreaStart], &g.m.mem[kAreaEnd]);
  std::vector<uint32_t> pages = g_log.pages;
  if (all) pages.insert(pages.end(), g_heldList.begin(), g_heldList.end());
  for (uint32_t p : pages) {
    s.pages[p].assign(&g.m.mem[p << kPageBits], &g.m.mem[(p << kPageBits) + kPage]);
    g_log.dirty[p] = 0;
    MarkClean(p);
    Hold(p);
  }
  g_log.pages.clear();
  auto at = std::lower_bound(g_snaps.begin(), g_snaps.end(), s.step,
                             [](const Snapshot& x, uint64_t step) { return x.step < step; });
  if (at != g_snaps.end() && at->step == s.step) *at = std::move(s);
  else g_snaps.insert(at, std::move(s));
}

uint64_t Bytes(const Snapshot& s) {
  uint64_t n = sizeof(Snapshot) + s.area.size() + s.core.counts.open.size() * sizeof(OpenInterrupt) +
               s.core.cfg.irqs.size() * sizeof(IrqSource);
  for (const auto& [page, bytes] : s.pages) n += bytes.size() + 64;  // 64: the map's node
  return n;
}

uint64_t TotalBytes() {
  uint64_t n = 0;
  for (const Snapshot& s : g_snaps) n += Bytes(s);
  return n;
}

// Every second snapshot of the older half goes; its pages move on to the
// next one where that does not hold them (their bytes are the same there).
void Thin() {
  while (g_snaps.size() > kBudget || (g_snaps.size() > 4 && TotalBytes() > kByteBudget)) {
    const size_t half = g_snaps.size() / 2;
    std::vector<Snapshot> kept;
    for (size_t k = 0; k < g_snaps.size(); ++k) {
      if (k % 2 == 1 && k < half) {
        for (auto& [page, bytes] : g_snaps[k].pages) g_snaps[k + 1].pages.try_emplace(page, std::move(bytes));
        continue;
      }
      kept.push_back(std::move(g_snaps[k]));
    }
    g_snaps = std::move(kept);
  }
}

}  // namespace

void HistoryStart() {
  g_snaps.clear();
  g_log.dirty.assign(kMemSize >> kPageBits, 0);
  g_log.pages.clear();
  g_held.assign(kMemSize >> kPageBits, 0);
  g_heldList.clear();
  g_furthest = 0;
  g_on = true;
  g.m.written = &g_log;
  // The image's code is undecoded (a HEX image's every word): from here
  // on writes to it are noted too.
  uint32_t last = UINT32_MAX;
  const auto clean = [&last](uint32_t a) {
    if (((a & 0xFFFFFF) >> kPageBits) != last) MarkClean(last = (a & 0xFFFFFF) >> kPageBits);
  };
  for (const Instr& in : g.prog->code) clean(in.addr);
  for (const auto& [a, b] : g.prog->data) clean(a);
  Take(false);
}

void HistoryOutputs() {
  const bool live = g.m.steps >= g_furthest;
  g.m.cfg.liveOutput = live ? g.cfg.liveOutput : nullptr;
  g.m.cfg.ports = live ? g.cfg.ports : nullptr;
  g.m.cfg.trace = live ? g.cfg.trace : nullptr;
  g.m.cfg.notes = live ? g.cfg.notes : nullptr;
  g.m.cfg.vcd = live ? g.cfg.vcd : nullptr;
  g.m.cfg.realtime = live && g.cfg.realtime;
}

void HistoryAfterStep() {
  if (!g_on) return;
  g_furthest = std::max(g_furthest, g.m.steps);
  if (g.m.steps >= g_snaps.back().step + kInterval) {
    Take(false);
    Thin();
  }
}

uint64_t HistoryFastLimit() {
  if (!g_on) return UINT64_MAX;
  uint64_t limit = g_snaps.back().step + kInterval;
  if (g.m.steps < g_furthest) limit = std::min(limit, g_furthest);
  return limit;
}

void HistoryForget() {
  if (!g_on) return;
  g_snaps.clear();
  g_furthest = g.m.steps;
  Take(true);
}

void HistoryTrim() { Thin(); }

bool HistoryUsable(std::string& why) {
  if (!g_on) why = "The program is not being run.";
  else if (LineLive()) why = "Target c167sim does not support reverse execution with --serial (the line's bytes cannot be taken back).";
  else return true;
  return false;
}

HistoryFigures HistoryInfo() {
  HistoryFigures f;
  if (!g_on) return f;
  f.snapshots = g_snaps.size();
  f.bytes = TotalBytes();
  f.first = g_snaps.front().step;
  f.furthest = g_furthest;
  return f;
}

size_t SnapshotCount() { return g_snaps.size(); }
uint64_t SnapshotStep(size_t k) { return g_snaps[k].step; }

void Restore(size_t k) {
  const Snapshot& s = g_snaps[k];
  std::vector<uint32_t> pages = g_log.pages;
  pages.insert(pages.end(), g_heldList.begin(), g_heldList.end());
  for (uint32_t p : pages) {
    const std::vector<uint8_t> bytes = Version(k, p);
    std::memcpy(&g.m.mem[p << kPageBits], bytes.data(), kPage);
    Redecode(p << kPageBits, (p << kPageBits) + kPage);
    g_log.dirty[p] = 0;
  }
  g_log.pages.clear();
  std::memcpy(&g.m.mem[kAreaStart], s.area.data(), s.area.size());
  Redecode(kAreaStart, kAreaEnd);
  std::string output = std::move(g.m.output), input = std::move(g.m.cfg.input);
  g.m = s.core;  // the memory blocks stay
  g.m.output = std::move(output);
  g.m.output.resize(s.outputSize);
  g.m.cfg.input = std::move(input);
  g.m.written = &g_log;
  StimulusSeek(s.stimulus);
  HistoryOutputs();
}

void RunTo(uint64_t step) {
  while (g.m.steps < step && !g.m.stopped) {
    FastSteps(g.m, step);
    if (g.m.steps < step && !g.m.stopped) Step(g.m);
  }
  HistoryOutputs();
}

bool Subdivide(size_t k, uint64_t end, uint64_t every) {
  Restore(k);
  bool any = false;
  for (;;) {
    RunTo(g.m.steps + every);
    if (g.m.stopped || g.m.steps >= end) break;
    Take(false);
    any = true;
  }
  return any;
}

}  // namespace c167sim::debug
