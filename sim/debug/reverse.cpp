// Backward runs: the point before the current one that a reverse command
// is looking for, found by replaying the stretches of the history, the
// latest first, and going there by replaying again.
//
// A replay records every point (the state before a step) with its
// instruction address, its source line and its call depth, counted from
// the calls, returns, interrupt and trap entries it passes. The searches
// then walk the points backwards from the current one:
//   stepi     the point before;
//   nexti     the last point at the current depth or below, not an
//             interrupt entry (calls and interrupt procedures go whole);
//   finish    the last point below the current depth (the call), then
//             back to the start of the calling line;
//   step      the last point at the start of a source line: the start of
//             the current line when the current point is inside it, else
//             of the line before (back into a callee: its last line);
//   next      as step, over the points of deeper calls;
//   continue  the last breakpoint reached or watchpoint triggered.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "sim/debug/reverse.h"
#include "sim/debug/state.h"
#include "sim/periph/periph.h"
#include "sim/run.h"

namespace c167sim::debug {
namespace {

// A stretch longer than this is cut by more snapshots before its points are
// recorded, so that a record stays a few megabytes.
constexpr uint64_t kScanMax = 100'000;

enum class Back { Stepi, Nexti, Step, Next, Finish, Continue };

struct Point {
  uint64_t step = 0;
  uint32_t ip = 0;
  int64_t depth = 0;
  const DebugLine* line = nullptr;  // null where there is no source line
  bool entry = false;               // the step from here entered an interrupt procedure
};

// A breakpoint reached or a watchpoint triggered at a point.
struct Hit {
  uint64_t step = 0;
  int number = 0;
  char kind = 'b';
  std::string later, earlier;
};

const DebugLine* SourceLineAt(uint32_t ip) {
  const DebugLine* l = LineAt(*g.d, ip);
  return l != nullptr && l->line > 0 ? l : nullptr;
}

bool LineStartAt(const Point& p) { return p.line != nullptr && p.line->addr == p.ip; }

uint8_t KindAt(uint32_t ip) {
  const Decoded& d = g.m.dec[ip >> 1];
  return d.kind > K_Covered ? d.kind : Decode(&g.m.mem[ip], ip).kind;
}

bool IsCall(uint8_t k) {
  return k == K_Calla || k == K_Callr || k == K_Calli || k == K_Calls || k == K_Pcall || k == K_Trap;
}
bool IsReturn(uint8_t k) { return k == K_Ret || k == K_Reti || k == K_Rets || k == K_Retp; }

// The breakpoints that stop at the point the machine stands at.
void BreakpointsHere(std::vector<Hit>& hits) {
  for (const Breakpoint& b : g.bps) {
    if (b.kind != 'b' || !b.enabled || b.addr != g.m.ip) continue;
    if (!b.condition.empty()) {
      std::string error;
      const Value v = Evaluate(g.m, *g.d, ScopeOf(0), b.condition, error);
      if (error.empty() && NumberOf(g.m, v) == 0) continue;
    }
    hits.push_back({g.m.steps, b.number, 'b', "", ""});
  }
}

// The watchpoints that the step just made from `step` triggered; before:
// their bytes before it.
void WatchpointsHit(uint64_t step, const std::vector<std::vector<uint8_t>>& before, std::vector<Hit>& hits) {
  for (size_t k = 0; k < g.bps.size(); ++k) {
    const Breakpoint& b = g.bps[k];
    if (b.kind == 'b' || !b.enabled) continue;
    const std::vector<uint8_t> now = BytesOf(b);
    const bool changed = now != before[k];
    bool read = false;
    for (const Change& c : g.m.reads)
      read |= c.addr < b.place.addr + b.size && c.addr + uint32_t(c.size) > b.place.addr;
    if (!(changed && b.kind != 'r') && !(read && b.kind != 'w')) continue;
    if (!b.condition.empty()) {
      std::string error;
      const Value v = Evaluate(g.m, *g.d, ScopeOf(0), b.condition, error);
      if (error.empty() && NumberOf(g.m, v) == 0) continue;
    }
    Hit h{step, b.number, b.kind, Show(g.m, b.place, 0), ""};
    if (changed) {
      for (uint32_t j = 0; j < b.size; ++j) g.m.mem[(b.place.addr + j) & 0xFFFFFF] = before[k][j];
      h.earlier = Show(g.m, b.place, 0);
      for (uint32_t j = 0; j < b.size; ++j) g.m.mem[(b.place.addr + j) & 0xFFFFFF] = now[j];
    }
    hits.push_back(h);
  }
}

// Replays from snapshot k up to step `end`: the points of the stretch, with
// depths counted from 0 at its start, and the hits of reverse-continue.
std::vector<Point> Record(size_t k, uint64_t end, bool hitsWanted, std::vector<Hit>& hits) {
  Restore(k);
  g.m.cfg.watching = false;
  for (const Breakpoint& b : g.bps) g.m.cfg.watching |= hitsWanted && b.kind != 'b' && b.enabled;
  std::vector<Point> points;
  int64_t depth = 0;
  std::vector<std::vector<uint8_t>> before(g.bps.size());
  while (g.m.steps < end && !g.m.stopped) {
    const Point p{g.m.steps, g.m.ip, depth, SourceLineAt(g.m.ip), false};
    if (hitsWanted) {
      BreakpointsHere(hits);
      for (size_t j = 0; j < g.bps.size(); ++j)
        if (g.bps[j].kind != 'b') before[j] = BytesOf(g.bps[j]);
    }
    const uint8_t kind = KindAt(g.m.ip);
    const uint16_t sp = PeekWord(g.m, A_SP);
    const uint64_t entries = g.m.counts.irqEntries, traps = g.m.traps;
    Step(g.m);
    if (g.m.steps == p.step) continue;  // nothing ran (a wait that found nothing to do)
    points.push_back(p);
    if (g.m.counts.irqEntries != entries) {
      points.back().entry = true;
      ++depth;
    } else {
      if (IsCall(kind) && PeekWord(g.m, A_SP) < sp) ++depth;
      if (IsReturn(kind)) --depth;
      if (g.m.traps != traps) ++depth;
    }
    if (hitsWanted) WatchpointsHit(p.step, before, hits);
  }
  for (Point& p : points) p.depth -= depth;  // relative to the stretch's end
  return points;
}

// The walk backwards from the current point (depth 0).
struct Search {
  Back how = Back::Stepi;
  int64_t lowest = 0;  // next: the lowest depth of the points walked
  bool haveCandidate = false;
  Point candidate;     // step, next: the earliest point of the run walked
  bool found = false;
  uint64_t target = 0;
};

void Found(Search& s, uint64_t step) {
  s.found = true;
  s.target = step;
}

// One point, walking backwards; depth is relative to the current point.
void Visit(Search& s, const Point& p) {
  switch (s.how) {
    case Back::Stepi: Found(s, p.step); return;
    case Back::Nexti:
      if (p.depth <= 0 && !p.entry) Found(s, p.step);
      return;
    case Back::Finish:
      // The call: from there on as next, to the start of the calling line,
      // where the caller's frame and register bank hold again.
      if (p.depth >= 0) return;
      s.how = Back::Next;
      s.lowest = p.depth;
      break;
    case Back::Continue: return;
    case Back::Step:
    case Back::Next: break;
  }
  // An interrupt entry stands where the interrupted line goes on after the
  // return: the same point of the program, not one to stop at twice.
  const bool visible = p.line != nullptr && !p.entry && (s.how == Back::Step || p.depth <= s.lowest);
  s.lowest = std::min(s.lowest, p.depth);
  if (!visible) return;
  // A run ends, going backwards, at the start of its line: where gdb stops
  // when it reaches the start of the line's range (in a loop on one line,
  // the start of the pass).
  s.candidate = p;
  s.haveCandidate = true;
  if (LineStartAt(p)) Found(s, p.step);
}

BackStop Go(uint64_t target, bool historyStart, const Hit* hit) {
  size_t k = SnapshotCount();
  while (k > 1 && SnapshotStep(k - 1) > target) --k;
  Restore(k - 1);
  RunTo(target);
  g.selected = 0;
  BackStop b;
  b.moved = true;
  b.historyStart = historyStart;
  if (hit != nullptr) {
    b.number = hit->number;
    b.kind = hit->kind;
    b.later = hit->later;
    b.earlier = hit->earlier;
  }
  return b;
}

BackStop Reverse(Back how) {
  const uint64_t now = g.m.steps;
  if (now <= SnapshotStep(0)) return {};
  Search s;
  s.how = how;
  int64_t endDepth = 0;  // the depth of the stretch's end, relative to the current point
  std::vector<Hit> hits;
  for (uint64_t end = now; end > SnapshotStep(0);) {
    size_t k = SnapshotCount() - 1;
    while (SnapshotStep(k) >= end) --k;
    if (end - SnapshotStep(k) > kScanMax && Subdivide(k, end, kScanMax)) continue;
    hits.clear();
    std::vector<Point> points = Record(k, end, how == Back::Continue, hits);
    for (size_t j = points.size(); j-- > 0 && !s.found;) {
      points[j].depth += endDepth;
      Visit(s, points[j]);
    }
    if (s.found) return Go(s.target, false, nullptr);
    if (!hits.empty()) return Go(hits.back().step, false, &hits.back());
    if (!points.empty()) endDepth = points.front().depth;
    end = SnapshotStep(k);
  }
  // The history's beginning: step and next stop at a run begun there.
  if (s.haveCandidate && s.candidate.step != SnapshotStep(0)) return Go(s.candidate.step, false, nullptr);
  return Go(SnapshotStep(0), true, nullptr);
}

// The snapshots taken between far ones while searching go the way of the
// others once the point is found.
BackStop Backwards(Back how) {
  const BackStop b = Reverse(how);
  HistoryTrim();
  return b;
}

}  // namespace

BackStop ReverseStepi() { return Backwards(Back::Stepi); }
BackStop ReverseNexti() { return Backwards(Back::Nexti); }
BackStop ReverseStep() { return Backwards(Back::Step); }
BackStop ReverseNext() { return Backwards(Back::Next); }
BackStop ReverseFinish() { return Backwards(Back::Finish); }
BackStop ReverseContinue() { return Backwards(Back::Continue); }

namespace {

void NoMoreHistory() {
  std::fflush(stdout);
  std::printf("\nNo more reverse-execution history.\n");
}

}  // namespace

void ReverseCommand(const std::string& what, uint64_t count) {
  std::string why;
  if (!HistoryUsable(why)) {
    std::printf("%s\n", why.c_str());
    return;
  }
  const size_t depth0 = g.m.stopped ? 0 : Frames().size();
  if (what == "finish") {
    if (g.m.stopped || depth0 < 2) {
      std::printf("\"finish\" not meaningful in the outermost frame.\n");
      return;
    }
    std::printf("Run back to call of #0  %s\n", FrameText(0, true).c_str());
  }
  BackStop b;
  for (uint64_t n = 0; n < count && (n == 0 || (b.moved && !b.historyStart)); ++n) {
    if (what == "stepi") b = ReverseStepi();
    else if (what == "nexti") b = ReverseNexti();
    else if (what == "step") b = ReverseStep();
    else if (what == "next") b = ReverseNext();
    else if (what == "finish") b = ReverseFinish();
    else b = ReverseContinue();
  }
  g.started = true;
  if (!b.moved) {
    NoMoreHistory();
    PrintLocation(0, true);
    return;
  }
  if (b.historyStart) {
    NoMoreHistory();
    PrintLocation(0, true);
  } else if (b.kind == 'b') {
    bool temporary = false;
    for (const Breakpoint& x : g.bps) temporary |= x.number == b.number && x.temporary;
    std::erase_if(g.bps, [&b](const Breakpoint& x) { return x.number == b.number && x.temporary; });
    std::fflush(stdout);
    std::printf("\n%s %d, ", temporary ? "Temporary breakpoint" : "Breakpoint", b.number);
    PrintLocation(0, true);
  } else if (b.kind != 0) {
    const Breakpoint* w = nullptr;
    for (const Breakpoint& x : g.bps)
      if (x.number == b.number) w = &x;
    const char* name = b.kind == 'w' ? "Hardware watchpoint" : b.kind == 'r' ? "Hardware read watchpoint"
                                                                             : "Hardware access (read/write) watchpoint";
    std::fflush(stdout);
    std::printf("\n%s %d: %s\n\n", name, b.number, w != nullptr ? w->expr.c_str() : "");
    // Backwards, the value before the step back is the old one.
    if (!b.earlier.empty()) std::printf("Old value = %s\nNew value = %s\n", b.later.c_str(), b.earlier.c_str());
    else std::printf("Value = %s\n", b.later.c_str());
    PrintLine(g.m.ip);
  } else {
    PrintLocation(0, what == "finish" || Frames().size() != depth0);
  }
  ShowDisplays();
}

void InfoRecord() {
  const HistoryFigures f = HistoryInfo();
  if (f.snapshots == 0) {
    std::printf("No recording is currently active.\n");
    return;
  }
  std::printf("Active record target: snapshots and replay.\n");
  std::printf("Lowest recorded instruction number is %llu.\n", static_cast<unsigned long long>(f.first));
  std::printf("Highest recorded instruction number is %llu.\n", static_cast<unsigned long long>(f.furthest));
  std::printf("Current instruction number is %llu.\n", static_cast<unsigned long long>(g.m.steps));
  std::printf("Snapshots kept: %zu, %llu bytes.\n", f.snapshots, static_cast<unsigned long long>(f.bytes));
}

}  // namespace c167sim::debug
