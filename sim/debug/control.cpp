// Run control: breakpoints, continue, steps by line and by instruction.
#include <cstdio>
#include <cstdlib>

#include "chip/sfr.h"
#include "sim/debug/reverse.h"
#include "sim/debug/state.h"
#include "sim/periph/stimulus.h"
#include "sim/run.h"

namespace c167sim::debug {
namespace {

uint16_t Sp() { return PeekWord(g.m, A_SP); }

// The line entry that starts exactly at addr, with a source line.
const DebugLine* LineStart(uint32_t addr) {
  const DebugLine* l = LineAt(*g.d, addr);
  return l != nullptr && l->addr == addr && l->line > 0 ? l : nullptr;
}

// The return address of a call instruction at addr, 0 for none.
uint32_t ReturnOf(uint32_t addr) {
  for (const auto& [call, ret] : g.d->calls)
    if (call == addr) return ret;
  return 0;
}

// The condition and the ignore count of a breakpoint or watchpoint that
// has been reached: true when it stops the run.
bool Counts(Breakpoint& b) {
  if (!b.condition.empty()) {
    std::string error;
    const Value v = Evaluate(g.m, *g.d, ScopeOf(0), b.condition, error);
    if (!error.empty()) {
      std::printf("Error in testing condition for breakpoint %d:\n%s\n", b.number, error.c_str());
      return true;
    }
    if (NumberOf(g.m, v) == 0) return false;
  }
  ++b.hits;
  if (b.ignore > 0) {
    --b.ignore;
    return false;
  }
  return true;
}

bool Touches(const std::vector<Change>& list, const Breakpoint& b) {
  for (const Change& c : list)
    if (c.addr < b.place.addr + b.size && c.addr + uint32_t(c.size) > b.place.addr) return true;
  return false;
}

// A watchpoint that the instruction just run triggers: told, and true.
bool Watched() {
  for (Breakpoint& b : g.bps) {
    if (!b.enabled || b.kind == 'b') continue;
    const std::vector<uint8_t> now = BytesOf(b);
    const bool changed = now != b.old;
    const bool read = b.kind != 'w' && Touches(g.m.reads, b);
    if (!(changed && b.kind != 'r') && !read) continue;
    const std::string before = Show(g.m, b.place, 0);
    if (!Counts(b)) {
      b.old = now;
      continue;
    }
    std::fflush(stdout);
    const char* what = b.kind == 'w' ? "Hardware watchpoint" : b.kind == 'r' ? "Hardware read watchpoint"
                                                                             : "Hardware access (read/write) watchpoint";
    std::printf("\n%s %d: %s\n\n", what, b.number, b.expr.c_str());
    if (changed) {
      // The old value: the bytes of the last stop put back for a moment.
      std::vector<uint8_t> keep = now;
      for (uint32_t k = 0; k < b.size; ++k) g.m.mem[(b.place.addr + k) & 0xFFFFFF] = b.old[k];
      const std::string old = Show(g.m, b.place, 0);
      for (uint32_t k = 0; k < b.size; ++k) g.m.mem[(b.place.addr + k) & 0xFFFFFF] = keep[k];
      std::printf("Old value = %s\nNew value = %s\n", old.c_str(), before.c_str());
    } else {
      std::printf("Value = %s\n", before.c_str());
    }
    b.old = now;
    PrintLine(g.m.at);
    g.stopNumber = b.number;
    return true;
  }
  return false;
}

// A breakpoint that stops the run at the next instruction, or null.
Breakpoint* Hit() {
  for (Breakpoint& b : g.bps) {
    if (b.kind != 'b' || !b.enabled || b.addr != g.m.ip) continue;
    if (Counts(b)) return &b;
  }
  return nullptr;
}

void Ended() {
  std::fflush(stdout);
  if (g.m.status == 0 && g.m.message.empty()) {
    std::printf("[Inferior 1 (c167sim) exited normally]\n");
  } else {
    std::printf("\nProgram stopped: %s\n", g.m.message.c_str());
    for (const std::string& l : StopReport(g.m, *g.d, g.m.at)) std::printf("%s\n", l.c_str());
    std::printf("[Inferior 1 (c167sim) exited with code %02d]\n", g.m.status);
  }
  g.started = false;
}

}  // namespace

void StartProgram() {
  // The input is read whole once: a replay reads the same bytes again.
  if (g.cfg.inputFile != nullptr) {
    std::rewind(g.cfg.inputFile);
    g.cfg.input.clear();
    for (int c; (c = std::fgetc(g.cfg.inputFile)) != EOF;) g.cfg.input += char(c);
    g.cfg.inputFile = nullptr;
  }
  StimulusSeek({});
  g.m = Machine{};
  Reset(g.m, *g.prog, g.cfg);
  g.started = true;
  g.selected = 0;
  HistoryStart();
}

std::vector<uint8_t> BytesOf(const Breakpoint& b) {
  std::vector<uint8_t> v(b.size);
  for (uint32_t k = 0; k < b.size; ++k) v[k] = PeekByte(g.m, b.place.addr + k);
  return v;
}

namespace {

// Whether the run has reached its goal at the instruction it stands at.
bool Reached(Resumed& r) {
  const uint32_t ip = g.m.ip;
  const uint16_t sp = Sp();
  switch (r.goal) {
    case Goal::Continue:
      return false;
    case Goal::Instructions:
      return --r.count == 0;
    case Goal::OverCall:
      return ip == r.target && sp >= r.sp0;
    case Goal::Finish:
      return ip == r.target && sp > r.sp0;
    case Goal::Advance:
      return (ip == r.to && sp <= r.sp0) || sp > r.sp0 + 1;
    case Goal::Until: {
      // Not back to an earlier line of the same frame: a loop runs on.
      const DebugLine* l = LineStart(ip);
      return (l != nullptr && sp == r.sp0 && ip > r.start && l->line != r.line) || sp > r.sp0 + 1;
    }
    case Goal::StepLine:
    case Goal::NextLine: {
      const DebugLine* l = LineStart(ip);
      if (l == nullptr || (l->file == r.file && l->line == r.line && sp == r.sp0)) return false;
      if (r.goal == Goal::NextLine && sp < r.sp0) return false;
      if (--r.count == 0) return true;
      r.file = l->file;  // step N: the next line from here
      r.line = l->line;
      r.sp0 = sp;
      return false;
    }
  }
  return false;
}

// The goals that wait for one address (or none) run fast between stops:
// the records of that address and of the breakpoints are made stale, and
// the fast loop returns where it meets one, or at the step limit (the end
// of a piece of the run).
bool FastRun(const Resumed& r, uint64_t limit) {
  if (g.m.cfg.watching || g.m.attention) return false;
  if (r.goal != Goal::Continue && r.goal != Goal::Finish && r.goal != Goal::OverCall) return false;
  const auto stale = [](uint32_t a) {
    Decoded& d = g.m.dec[(a & 0xFFFFFF) >> 1];
    if (d.kind > K_Covered) d.kind = K_Clean;  // as stale; a write there is still noted
  };
  for (const Breakpoint& b : g.bps)
    if (b.kind == 'b' && b.enabled) stale(b.addr);
  if (r.goal != Goal::Continue) stale(r.target);
  const uint64_t steps = g.m.steps;
  FastSteps(g.m, std::min(HistoryFastLimit(), limit));
  return g.m.steps != steps;
}

}  // namespace

void Begin(Goal goal, uint64_t count, uint32_t to) {
  g.selected = 0;
  const DebugLine* from = LineAt(*g.d, g.m.ip);
  Resumed& r = g.run;
  r = Resumed{goal, count, to, 0, g.m.ip, from ? from->file : -1, from ? from->line : 0, Sp(), Frames().size(), true};
  if (goal == Goal::Finish) r.target = ReturnOf(Frames()[1].at);
  if (goal == Goal::OverCall) r.target = ReturnOf(g.m.ip);
  if (goal == Goal::OverCall && r.target == 0) r.goal = Goal::Instructions;
  for (Breakpoint& b : g.bps)
    if (b.kind != 'b') b.old = BytesOf(b);
  g.m.cfg.watching = false;
  for (const Breakpoint& b : g.bps) g.m.cfg.watching |= b.kind != 'b' && b.enabled;
}

Stop Proceed(uint64_t steps) {
  Resumed& r = g.run;
  const uint64_t end = steps == 0 ? UINT64_MAX : g.m.steps + steps;
  while (g.m.steps < end) {
    if (!r.first) {
      if (Breakpoint* b = Hit()) {
        std::fflush(stdout);
        std::printf("\n%s %d, ", b->temporary ? "Temporary breakpoint" : "Breakpoint", b->number);
        PrintLocation(0, true);
        ShowDisplays();
        g.stop = Stop::Breakpoint;
        g.stopNumber = b->number;
        if (b->temporary)
          for (size_t k = 0; k < g.bps.size(); ++k)
            if (&g.bps[k] == b) g.bps.erase(g.bps.begin() + long(k));
        return g.stop;
      }
    }
    HistoryOutputs();
    bool ran = !r.first && FastRun(r, end);
    r.first = false;
    if (!ran) {
      const uint64_t before = g.m.steps;
      Step(g.m);
      ran = g.m.steps != before;
    }
    HistoryAfterStep();
    if (g.m.stopped) {
      Ended();
      g.stop = Stop::Ended;
      return g.stop;
    }
    if (!ran) continue;
    if (g.m.cfg.watching && Watched()) {
      ShowDisplays();
      g.stop = Stop::Watchpoint;
      return g.stop;
    }
    if (!Reached(r)) continue;
    std::fflush(stdout);
    PrintLocation(0, Frames().size() != r.depth0 || r.goal == Goal::Finish);
    ShowDisplays();
    g.stop = Stop::Reached;
    return g.stop;
  }
  return Stop::Running;
}

void Resume(Goal goal, uint64_t count, uint32_t to) {
  Begin(goal, count, to);
  Proceed(0);
}

bool Locate(const std::string& where, uint32_t& addr, std::string& error) {
  if (where.empty()) {
    addr = g.m.ip;
    return true;
  }
  if (where[0] == '*') {
    std::string e;
    const Value v = Evaluate(g.m, *g.d, ScopeOf(g.selected), where.substr(1), e);
    if (!e.empty()) {
      error = e;
      return false;
    }
    addr = uint32_t(v.inMemory ? PeekWord(g.m, v.addr) : v.number);
    return true;
  }
  for (const DebugProc& p : g.d->procs) {
    if (p.name != where) continue;
    // An interrupt procedure's first line is its heading, where the entry
    // switches to a register bank of its own: the body starts after it,
    // where the interrupted code is its caller.
    const DebugLine* first = nullptr;
    for (const DebugLine& l : g.d->lines) {
      if (l.addr < p.start || l.addr >= p.end || l.line <= 0) continue;
      if (first == nullptr) first = &l;
      if (p.kind != "interrupt" || l.line != first->line || l.file != first->file) {
        addr = l.addr;
        return true;
      }
    }
    if (first != nullptr) {
      addr = first->addr;
      return true;
    }
  }
  int file = -1, line = 0;
  const size_t colon = where.rfind(':');
  const std::string num = colon == std::string::npos ? where : where.substr(colon + 1);
  if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos) {
    error = "Function \"" + where + "\" not defined.";
    return false;
  }
  line = std::atoi(num.c_str());
  if (colon != std::string::npos) {
    const std::string name = where.substr(0, colon);
    for (size_t k = 0; k < g.d->files.size(); ++k)
      if (g.d->files[k] == name) file = int(k);
    if (file < 0) {
      error = "No source file named " + name + ".";
      return false;
    }
  } else {
    // The selected frame's file; where it has none, the main body's.
    const DebugLine* l = LineAt(*g.d, ScopeOf(g.selected).at);
    for (const DebugProc& p : g.d->procs)
      if ((l == nullptr || l->file < 0) && p.kind == "main") l = LineAt(*g.d, p.start);
    file = l != nullptr && l->file >= 0 ? l->file : 0;
  }
  // A line without code: the next one that has some, as gdb moves it.
  const DebugLine* best = nullptr;
  for (const DebugLine& l : g.d->lines)
    if (l.file == file && l.line >= line && (best == nullptr || l.line < best->line)) best = &l;
  if (best == nullptr) {
    error = "Line " + num + " out of range; \"" + g.d->files[size_t(file)] + "\" has no code there.";
    return false;
  }
  addr = best->addr;
  return true;
}

}  // namespace c167sim::debug
