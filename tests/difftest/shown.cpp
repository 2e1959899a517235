// debug_shown: does the debugger ever show a value the variable does not
// have? Two programs of one module, both compiled with -db1: A at -op0 (its
// frames and module words always hold the values the source gives them)
// and B at -op3. Each runs instruction by instruction; at the start of
// every source line's code the values of every frame's parameters and
// variables and of the module's variables are taken as the debugger shows
// them. A stop is named by the procedure's call (the n-th call of that
// procedure in the run), its line, and how often that call has reached
// each line that both programs reach equally often in it (a loop's test
// laid out at its end runs once less): the stop of B and the one stop of A
// of the same name stand at the same point of the source, and every value
// B shows there (not "<not available>") must equal A's. (Where an interrupt procedure may change the
// module's variables at other points of the two runs, only the innermost
// frame's own variables are compared.) A runs twice, with each procedure's
// local variables filled with a different pattern on entry: a value that
// differs between the two runs is one the source has not given yet, and is
// not compared.
//
//   debug_shown A.asm B.asm [--input FILE] [--max N] [--quiet]
//
// Prints each wrong value (the first 20) and one line of figures; exit
// status 1 when a value was wrong, 2 on a usage or reading error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "asm/program.h"
#include "sim/debug/values.h"
#include "sim/debuginfo.h"
#include "chip/sfr.h"
#include "sim/run.h"

namespace shown {

using c167sim::DebugInfo;
using c167sim::Machine;

// One stop: where, and each variable's text ("#k NAME", "NAME" for the module's).
struct Stop {
  std::string call, line;  // "PROC@N", "FILE.LINE"
  std::string where;       // its name, once both runs are known
  uint32_t addr = 0;
  std::vector<std::pair<std::string, std::string>> values;
};

struct Run {
  c167sim::Program prog;
  DebugInfo d;
  std::vector<Stop> stops;
  int status = 0;
  std::string output;  // what it sent on the serial line
};

std::string ReadAll(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = bool(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The calls of the run so far, and the active ones by depth.
struct Calls {
  std::map<std::string, int> entries;    // procedure -> calls
  std::vector<std::string> active;       // depth - 1 -> "PROC@N"
  bool interrupts = false;
};

void Enter(const Machine& m, const DebugInfo& d, Calls& c) {
  const c167sim::DebugProc* p = c167sim::ProcAt(d, m.ip);
  if (p == nullptr || p->start != m.ip) return;
  const size_t depth = c167sim::CallStack(m, d, m.ip).size();
  c.active.resize(depth);
  c.active[depth - 1] = p->name + "@" + std::to_string(++c.entries[p->name]);
}

Stop Take(const Machine& m, const DebugInfo& d, const c167sim::DebugLine& l, Calls& c) {
  Stop s;
  s.addr = m.ip;
  const std::vector<c167sim::Frame> frames = c167sim::CallStack(m, d, m.ip);
  const std::string call = frames.size() <= c.active.size() ? c.active[frames.size() - 1] : "??";
  s.call = call;
  s.line = std::to_string(l.file) + "." + std::to_string(l.line);
  for (size_t k = 0; k < (c.interrupts ? 1 : frames.size()); ++k) {
    const c167sim::Frame& f = frames[k];
    if (f.proc == nullptr) continue;
    const c167sim::debug::Scope scope{f.at, f.bank, f.proc};
    for (const c167sim::DebugVar& v : f.proc->vars)
      s.values.push_back({"#" + std::to_string(k) + " " + f.proc->name + "." + v.name,
                          c167sim::debug::Show(m, c167sim::debug::VariableValue(m, d, scope, v), 0)});
  }
  const c167sim::debug::Scope top{m.ip, frames[0].bank, frames[0].proc};
  for (const c167sim::DebugVar& v : d.module)
    if (v.kind == "global" && !c.interrupts)
      s.values.push_back({v.name, c167sim::debug::Show(m, c167sim::debug::VariableValue(m, d, top, v), 0)});
  return s;
}

// At a procedure's first instruction: its local variables (not its
// parameters) get the pattern in every word.
void Fill(Machine& m, const DebugInfo& d, uint16_t pattern) {
  const c167sim::DebugProc* p = c167sim::ProcAt(d, m.ip);
  if (p == nullptr || p->start != m.ip) return;
  const c167sim::debug::Scope scope{m.ip, c167sim::Cp(m), p};
  for (const c167sim::DebugVar& v : p->vars) {
    if (v.kind != "var") continue;
    const c167sim::debug::Value val = c167sim::debug::VariableValue(m, d, scope, v);
    if (!val.inMemory) continue;
    for (int k = 0; k + 1 < c167sim::debug::SizeOf(val.type) + 1; k += 2) c167sim::PokeWord(m, val.addr + uint32_t(k), pattern);
  }
}

bool Load(const std::string& path, const std::string& input, uint64_t max, uint16_t pattern, Run& r) {
  bool ok = false;
  const std::string text = ReadAll(path, ok);
  if (!ok) return false;
  r.prog = c167sim::ReadProgram(text, path);
  if (!r.prog.errors.empty()) return false;
  r.d = c167sim::DebugFromMarks(r.prog);
  if (!r.d.present) return false;
  std::set<uint32_t> marks;
  for (const c167sim::DebugLine& l : r.d.lines)
    if (l.line > 0) marks.insert(l.addr);
  c167sim::Config cfg;
  cfg.maxSteps = max;
  cfg.input = input;
  cfg.debug = &r.d;
  auto m = std::make_unique<Machine>();
  c167sim::Reset(*m, r.prog, cfg);
  Calls calls;
  std::set<uint32_t> starts;
  for (const c167sim::DebugProc& p : r.d.procs) {
    starts.insert(p.start);
    calls.interrupts = calls.interrupts || p.kind == "interrupt";
  }
  uint16_t sp = c167sim::PeekWord(*m, c167sim::A_SP);
  while (!m->stopped) {
    // A call or an interrupt has pushed its return address; a loop that
    // jumps back to the procedure's first line has not.
    const uint16_t now = c167sim::PeekWord(*m, c167sim::A_SP);
    if (starts.count(m->ip) && (now < sp || calls.active.empty())) Enter(*m, r.d, calls);
    sp = now;
    if (pattern != 0) Fill(*m, r.d, pattern);
    if (marks.count(m->ip)) {
      const c167sim::DebugLine* l = c167sim::LineAt(r.d, m->ip);
      if (l != nullptr) r.stops.push_back(Take(*m, r.d, *l, calls));
    }
    c167sim::Step(*m);
  }
  r.status = m->status;
  r.output = m->output;
  return true;
}

using Totals = std::map<std::pair<std::string, std::string>, int>;  // (call, line) -> stops

Totals Count(const Run& r) {
  Totals t;
  for (const Stop& s : r.stops) ++t[{s.call, s.line}];
  return t;
}

// Names the stops of r by the lines both runs reach equally often.
void Name(Run& r, const Totals& mine, const Totals& other) {
  std::map<std::string, std::map<std::string, int>> reached;  // call -> line -> times so far
  for (Stop& s : r.stops) {
    auto o = other.find({s.call, s.line});
    const bool same = o != other.end() && o->second == mine.at({s.call, s.line});
    std::map<std::string, int>& times = reached[s.call];
    if (same) ++times[s.line];
    s.where = s.call + ":" + s.line + " after";
    for (const auto& [line, n] : times) s.where += " " + line + "#" + std::to_string(n);
  }
}

// The stops of r by name; a name two stops share is left out.
std::map<std::string, size_t> ByName(const Run& r) {
  std::map<std::string, size_t> by;
  std::set<std::string> twice;
  for (size_t j = 0; j < r.stops.size(); ++j)
    if (!by.emplace(r.stops[j].where, j).second) twice.insert(r.stops[j].where);
  for (const std::string& w : twice) by.erase(w);
  return by;
}

int Main(int argc, char** argv) {
  std::vector<std::string> files;
  std::string input;
  uint64_t max = 200000;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--input" && i + 1 < argc) {
      bool ok = false;
      input = ReadAll(argv[++i], ok);
    } else if (a == "--max" && i + 1 < argc) {
      max = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: debug_shown A.asm B.asm [--input FILE] [--max N] [--quiet]\n");
    return 2;
  }
  Run a, a2, b;
  for (auto [path, pattern, r] :
       {std::tuple{files[0], uint16_t(0xA5C3), &a}, std::tuple{files[0], uint16_t(0x5A3C), &a2},
        std::tuple{files[1], uint16_t(0), &b}})
    if (!Load(path, input, max, pattern, *r)) {
      std::fprintf(stderr, "debug_shown: %s: cannot be read, or has no debug information\n", path.c_str());
      return 2;
    }
  // A program whose run depends on what its variables hold before the
  // source gives them a value has no one true value to compare with.
  bool same = a.output == a2.output && a.stops.size() == a2.stops.size();
  for (size_t j = 0; same && j < a.stops.size(); ++j) same = a.stops[j].line == a2.stops[j].line;
  if (!same) {
    std::printf("stops %zu/%zu, matched 0, values compared 0, not available 0, wrong 0 (reads a variable the source "
                "has not given a value)\n", b.stops.size(), a.stops.size());
    return 0;
  }
  const Totals ta = Count(a), tb = Count(b);
  Name(a, ta, tb);
  Name(a2, Count(a2), tb);
  Name(b, tb, ta);
  const std::map<std::string, size_t> inA = ByName(a), inA2 = ByName(a2);
  if (std::getenv("SHOWN_NAMES")) {
    for (const Stop& s : a.stops) std::printf("A %s\n", s.where.c_str());
    for (const Stop& s : b.stops) std::printf("B %s\n", s.where.c_str());
  }
  size_t matched = 0, compared = 0, hidden = 0, wrong = 0;
  for (const Stop& s : b.stops) {
    auto it = inA.find(s.where);
    if (it == inA.end()) continue;  // a point A does not reach (code laid out otherwise)
    const size_t j = it->second;
    ++matched;
    for (const auto& [name, shownText] : s.values) {
      if (shownText == "<not available>") {
        ++hidden;
        continue;
      }
      auto o = inA2.find(s.where);
      const std::vector<std::pair<std::string, std::string>>& other =
          o != inA2.end() ? a2.stops[o->second].values : a.stops[j].values;
      for (size_t k = 0; k < a.stops[j].values.size(); ++k)
        if (const auto& [n, truth] = a.stops[j].values[k];
            n == name && k < other.size() && other[k].second == truth) {
          ++compared;
          if (truth != shownText && ++wrong <= 20 && !quiet)
            std::printf("%s %s at %06X: %s shown %s, is %s\n", s.call.c_str(), s.line.c_str(), unsigned(s.addr), name.c_str(),
                        shownText.c_str(), truth.c_str());
        }
    }
  }
  std::printf("stops %zu/%zu, matched %zu, values compared %zu, not available %zu, wrong %zu\n", b.stops.size(),
              a.stops.size(), matched, compared, hidden, wrong);
  return wrong > 0 ? 1 : 0;
}

}  // namespace shown

int main(int argc, char** argv) { return shown::Main(argc, argv); }
