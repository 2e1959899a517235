// The --profile report: procedures, interrupt vectors, source lines.
#include "sim/profile_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "sim/profile.h"
#include "sim/stats.h"

namespace c167sim {
namespace {

// The result is cut at 511 characters, so the callers append source text, which may be longer,
// with + instead of passing it through %s.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// A percentage: 25 of 200 gives 12.5. An empty whole gives 0.0 instead of a division by zero.
double Share(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

// Self states by procedure: the states of the addresses in its code.
std::map<uint32_t, uint64_t> SelfStates(uint64_t& outside) {
  std::map<uint32_t, uint64_t> self;
  outside = 0;
  // Each address counts exactly once, either for the procedure that holds it or in outside, so
  // self and outside together make up the states of all addresses.
  for (const auto& [a, c] : AddressCounts()) {
    const uint32_t p = ProcedureAt(a);
    if (p == UINT32_MAX) outside += c.states;
    else self[p] += c.states;
  }
  return self;
}

std::string Procedures(uint64_t run) {
  uint64_t outside = 0;
  std::map<uint32_t, uint64_t> self = SelfStates(outside);
  std::vector<uint32_t> order;
  // Listed are procedures that were entered or whose own code collected something. The test uses
  // count() because self[a] would insert an entry.
  for (const auto& [a, p] : ProcedureCounts())
    if (p.calls || self.count(a)) order.push_back(a);
  // Largest self first. Equal ones stay in address order, since the map delivered them that way
  // and the sort is stable. A procedure without own states gets a zero entry from self[] here.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return self[a] > self[b]; });
  std::string out =
      "procedures: entries, states in their own code (self) and while active (total: with what they\n"
      "call, without the interrupts that came), as shares of the run's states\n"
      "     calls          self   self%         total  total%  procedure\n";
  for (uint32_t a : order) {
    const ProcCounts& p = ProcedureCounts().at(a);
    out += Format("%10" PRIu64 "  %12" PRIu64 "  %5.1f%%  %12" PRIu64 "  %5.1f%%  %s\n", p.calls, self[a],
                  Share(self[a], run), p.total, Share(p.total, run), p.name.c_str());
  }
  if (outside)
    out += Format("%10s  %12" PRIu64 "  %5.1f%%  %12s  %6s  (code of no procedure)\n", "", outside,
                  Share(outside, run), "", "");
  // The total column stays blank: a caller's total includes its callees', so the same states
  // appear in several rows and the column does not add up to the run.
  out += Format("%10s  %12" PRIu64 "  %5.1f%%  %12s  %6s  (all)\n", "", run, 100.0, "", "");
  return out;
}

std::string Mean(uint64_t sum, uint64_t n) { return n ? Format("%.1f", double(sum) / double(n)) : "-"; }
// The minima start at UINT64_MAX, so without a sample a dash must stand in for them.
std::string Num(uint64_t v, bool any) { return any ? std::to_string(v) : "-"; }

std::string Vectors() {
  std::string out =
      "\ninterrupts and traps: entries, states from the acceptance to the end of the reti, and the\n"
      "latency from the request flag to the acceptance\n"
      "  vector  procedure         count        states  shortest   longest      mean   latency: shortest   longest      mean\n";
  for (const auto& [v, c] : VectorTable()) {
    // An entry can exist before its first frame has closed; until then shortest still holds its
    // start value.
    if (!c.count) continue;
    // The handler is UINT32_MAX if the code never left the vector's own procedure; that is no key
    // in the map, so the name becomes a dash.
    const auto it = ProcedureCounts().find(c.handler);
    const std::string name = it != ProcedureCounts().end() ? it->second.name : "-";
    out += Format("  %6d  %-16s %6" PRIu64 "  %12" PRIu64 "  %8" PRIu64 "  %8" PRIu64 "  %8s   %18s  %8s  %8s\n", v,
                  name.c_str(), c.count, c.sum, c.shortest, c.longest, Mean(c.sum, c.count).c_str(),
                  Num(c.latShort, c.latencies).c_str(), Num(c.latLong, c.latencies).c_str(),
                  Mean(c.latSum, c.latencies).c_str());
  }
  return out;
}

struct LineCounts {
  uint64_t states = 0, count = 0;
  bool code = false;
};

std::string Lines(const SourceMap& s, uint64_t run) {
  if (s.ranges.empty()) return "\nsource lines: none (a HEX image without NAME.dbg)\n";
  std::vector<std::map<int, LineCounts>> files(s.names.size());
  // Gives every line with code an entry, even if it never ran: it then prints zeros, while a line
  // without code prints blank columns.
  for (const SourceRange& r : s.ranges) files[r.file][r.line].code = true;
  uint64_t outside = 0;
  for (const auto& [a, c] : AddressCounts()) {
    const SourceRange* r = RangeAt(s, a);
    if (!r) {
      outside += c.states;
      continue;
    }
    LineCounts& l = files[r->file][r->line];
    l.states += c.states;
    // States add up over a line's instructions, but runs do not: three instructions executed 10
    // times each show 10, not 30.
    l.count = std::max(l.count, c.runs);
  }
  std::string out =
      "\nsource lines: states spent on the line, their share of the run, and the count of its most\n"
      "executed instruction\n";
  for (size_t f = 0; f < files.size(); ++f) {
    std::vector<std::string> text = s.paths[f].empty() ? std::vector<std::string>() : ReadLines(s.paths[f]);
    out += "--- " + s.names[f] + (s.paths[f].empty() ? " (source not found)" : "") + "\n";
    int last = files[f].empty() ? 0 : files[f].rbegin()->first;
    // Without the source text the lines that have code are still listed, up to the last of them;
    // with it, the listing also goes on to the end of the file.
    last = std::max(last, int(text.size()));
    for (int n = 1; n <= last; ++n) {
      const auto it = files[f].find(n);
      const std::string src = n <= int(text.size()) ? text[size_t(n) - 1] : "";
      if (it == files[f].end())
        out += Format("%12s  %6s  %10s  %5d  ", "", "", "", n) + src + "\n";
      else
        out += Format("%12" PRIu64 "  %5.1f%%  %10" PRIu64 "  %5d  ", it->second.states,
                      Share(it->second.states, run), it->second.count, n) + src + "\n";
    }
  }
  out += Format("%12" PRIu64 "  %5.1f%%  %10s  %5s  (code without a source line)\n", outside,
                Share(outside, run), "", "");
  return out;
}

}  // namespace

// Call it after ProfileFinish, which closes the open frames and so completes the vectors'
// durations, and before the next ProfileStart, which clears the counts.
std::string ProfileText(const Machine& m, const SourceMap& s, const std::string& programFile) {
  const uint64_t run = m.cycles;
  std::string out = "c167sim profile of " + programFile + "\n";
  out += Format("states: %" PRIu64 " (%.6f s at %" PRIu64 " Hz)\ninstructions: %" PRIu64 "\n\n", run,
                double(run) / double(m.cfg.clockHz), uint64_t(m.cfg.clockHz), Executed(m));
  return out + Procedures(run) + Vectors() + Lines(s, run);
}

}  // namespace c167sim
