// Collecting a run's states by code address, procedure and vector.
//
// The run loop calls ProfileStep after every careful step and reads the
// states from the one counter it keeps (Machine::cycles): what the step
// added goes to the instruction it ran (m.at), or to the vector an
// interrupt entry went to. Nothing here knows what an instruction costs.
//
// The active procedures are a shadow of the system stack: a call (or a
// software trap) that lowered SP opens a frame, an interrupt or trap entry
// opens one, and a frame ends once SP is back up to where it was before
// it (the ret or reti has run). A frame's procedure is the one whose code
// runs in it; a jump into other code (the start-up into the main body, a
// vector into its interrupt procedure) makes that one its procedure.
#include "sim/profile.h"

#include <algorithm>

#include "chip/sfr.h"
#include "sim/stats.h"

namespace c167sim {
namespace {

constexpr uint16_t kIcIr = 0x80;       // xxIC's request flag
constexpr int kFirstIrq = 16, kLastIrq = 71;

struct Frame {
  uint32_t proc = UINT32_MAX;  // the procedure running in it
  uint32_t sp = 0;             // SP before its call or entry: it ends when SP is back there
  bool vector = false;         // an interrupt or trap entry
  int number = -1;             // the vector number
  uint64_t start = 0;          // the state at which it began
};

bool g_on = false, g_latency = false;
std::unordered_map<uint32_t, AddrCounts> g_addr;
std::map<uint32_t, ProcCounts> g_procs;
std::map<int, VectorCounts> g_vectors;
std::vector<Frame> g_frames;
std::vector<uint32_t> g_seen;   // AddTotals' procedures of one step
uint32_t g_icAddr[kLastIrq + 1] = {};  // the xxIC registers by vector
// ProcedureAt's last answer: the procedure from lo up to hi.
uint32_t g_lo = 1, g_hi = 0, g_cur = UINT32_MAX;
// The machine as the previous step left it.
uint32_t g_sp = 0;
uint64_t g_cycles = 0, g_executed = 0, g_entries = 0, g_traps = 0, g_resets = 0, g_planned = 0;
// Request flags seen set, and since when.
bool g_requested[kLastIrq + 1] = {};
uint64_t g_requestAt[kLastIrq + 1] = {};

ProcCounts& Proc(uint32_t start) {
  ProcCounts& p = g_procs[start];
  if (p.name.empty()) {
    g_lo = 1, g_hi = 0;  // a new procedure may cut the one remembered
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06Xh", unsigned(start));
    p.name = buf;
  }
  return p;
}

// A frame's procedure becomes the one at addr (an entry of that one).
void Enter(Frame& f, uint32_t addr) {
  uint32_t proc = ProcedureAt(addr);
  if (proc == f.proc) return;
  f.proc = proc;
  if (proc != UINT32_MAX) ++Proc(proc).calls;
  // The first code the vector leads to is its handler.
  if (f.vector && g_vectors[f.number].handler == UINT32_MAX && proc != ProcedureAt(uint32_t(f.number) * 4))
    g_vectors[f.number].handler = proc;
}

void Open(uint32_t sp, bool vector, int number, uint64_t start, uint32_t addr) {
  Frame f;
  f.sp = sp;
  f.vector = vector;
  f.number = number;
  f.start = start;
  g_frames.push_back(f);
  Enter(g_frames.back(), addr);
}

void Close(uint64_t now) {
  const Frame f = g_frames.back();
  g_frames.pop_back();
  if (!f.vector) return;
  VectorCounts& v = g_vectors[f.number];
  const uint64_t d = now - f.start;
  ++v.count;
  v.sum += d;
  v.shortest = std::min(v.shortest, d);
  v.longest = std::max(v.longest, d);
}

// The states of a step go to the total of every procedure active in the
// code that runs, down to the innermost interrupt frame: an interrupt's
// states are not its victim's. A procedure active twice (recursion) takes
// them once; the walk is short.
void AddTotals(uint64_t delta) {
  std::vector<uint32_t>& seen = g_seen;
  seen.clear();
  for (size_t k = g_frames.size(); k-- > 0;) {
    const Frame& f = g_frames[k];
    if (f.proc != UINT32_MAX && std::find(seen.begin(), seen.end(), f.proc) == seen.end()) {
      seen.push_back(f.proc);
      Proc(f.proc).total += delta;
    }
    if (f.vector) break;
  }
}

uint32_t SpNow(const Machine& m) { return Rd16(&m.mem[A_SP]); }

bool IsCall(uint8_t kind) {
  return kind == K_Calla || kind == K_Callr || kind == K_Calli || kind == K_Calls || kind == K_Pcall ||
         kind == K_Trap;
}

void NoteRequest(int v, uint64_t at) {
  if (g_requested[v]) return;
  g_requested[v] = true;
  g_requestAt[v] = at;
}

void Accepted(int v, uint64_t start) {
  if (v < kFirstIrq || v > kLastIrq || !g_requested[v]) return;
  g_requested[v] = false;
  VectorCounts& c = g_vectors[v];
  const uint64_t lat = start >= g_requestAt[v] ? start - g_requestAt[v] : 0;
  ++c.latencies;
  c.latSum += lat;
  c.latShort = std::min(c.latShort, lat);
  c.latLong = std::max(c.latLong, lat);
}

}  // namespace

void ProfileStart(const Machine& m, const std::map<uint32_t, std::string>& names, bool latency) {
  g_on = true;
  g_latency = latency;
  g_addr.clear();
  g_procs.clear();
  g_vectors.clear();
  g_frames.clear();
  for (const auto& [a, n] : names) g_procs[a].name = n;
  g_cycles = 0;  // the states before the first step (reset) go with it
  g_executed = Executed(m);
  g_entries = m.counts.irqEntries;
  g_traps = m.traps;
  g_resets = m.resets;
  g_planned = m.nextEvent;
  g_sp = SpNow(m);
  for (bool& r : g_requested) r = false;
  for (int v = kFirstIrq; v <= kLastIrq; ++v) g_icAddr[v] = IcAddress(v);
  g_lo = 1, g_hi = 0;
}

bool Profiling() { return g_on; }

void ProfileRequests(const Machine& m) {
  if (!g_latency) return;
  // A flag that the event planned after the last step raised (a timer's
  // overflow, a serial frame's end) dates from that event: the instruction
  // that ran over it, or idle, which skips ahead to it, came after it. A
  // flag that the last instruction set dates from its end, which is now.
  const uint64_t at = g_planned <= m.cycles ? g_planned : m.cycles;
  for (int v = kFirstIrq; v <= kLastIrq; ++v) {
    if (Rd16(&m.mem[g_icAddr[v]]) & kIcIr) NoteRequest(v, at);
    else g_requested[v] = false;
  }
}

namespace {

// An interrupt's entry: its states belong to the vector it went to, and
// its procedure starts.
void OnEntry(const Machine& m, uint64_t delta, uint64_t before) {
  g_addr[m.ip].states += delta;
  const int v = int(m.ip >> 2);
  Accepted(v, before);
  Open(g_sp, true, v, before, m.ip);
  AddTotals(delta);
}

// An instruction (or its waiting): its states, its run, where a
// conditional jump went; the frames its ret ends or its call opens.
void OnInstruction(const Machine& m, uint64_t delta, bool ran, bool trapped, uint32_t sp) {
  AddrCounts& a = g_addr[m.at];
  a.states += delta;
  Enter(g_frames.back(), m.at);
  AddTotals(delta);
  const Decoded& d = m.dec[m.at >> 1];
  if (ran) {
    ++a.runs;
    const uint32_t next = (m.at & 0xFF0000u) | uint16_t(m.at + d.size);
    if (!trapped && IsConditional(d) && m.ip != next) ++a.taken;
  }
  while (g_frames.size() > 1 && sp >= g_frames.back().sp) Close(m.cycles);
  if (ran && !trapped && IsCall(d.kind) && sp < g_sp) {
    Proc(m.ip);  // a call target is a procedure of its own, named or not
    const bool trap = d.kind == K_Trap;
    Open(g_sp, trap, trap ? int(m.ip >> 2) : -1, m.cycles, m.ip);
  }
}

}  // namespace

void ProfileStep(Machine& m) {
  const uint64_t delta = m.cycles - g_cycles, before = g_cycles;
  const uint64_t executed = Executed(m);
  const bool ran = executed != g_executed, entered = m.counts.irqEntries != g_entries;
  const bool trapped = m.traps != g_traps;
  g_cycles = m.cycles;
  g_executed = executed;
  g_entries = m.counts.irqEntries;
  g_traps = m.traps;
  if (m.resets != g_resets) {  // the chip starts again: no call is active
    g_resets = m.resets;
    while (!g_frames.empty()) Close(m.cycles);
  }
  const uint32_t sp = SpNow(m);
  if (g_frames.empty()) Open(UINT32_MAX, false, -1, before, m.at);
  if (entered) OnEntry(m, delta, before);
  else OnInstruction(m, delta, ran, trapped, sp);
  // A trap entered after the step's instruction: its frame ends once SP
  // rises above where the entry left it (its reti pops what it pushed).
  if (trapped && !m.stopped) Open(sp + 1, true, int(m.ip >> 2), m.cycles, m.ip);
  g_planned = m.nextEvent;
  g_sp = sp;
}

void ProfileFinish(const Machine& m) {
  while (!g_frames.empty()) Close(m.cycles);
  g_on = false;
}

const std::unordered_map<uint32_t, AddrCounts>& AddressCounts() { return g_addr; }
const std::map<uint32_t, ProcCounts>& ProcedureCounts() { return g_procs; }
const std::map<int, VectorCounts>& VectorTable() { return g_vectors; }

uint32_t ProcedureAt(uint32_t addr) {
  if (addr >= g_lo && addr < g_hi) return g_cur;
  auto it = g_procs.upper_bound(addr);
  g_hi = it == g_procs.end() ? UINT32_MAX : it->first;
  g_lo = it == g_procs.begin() ? 0 : std::prev(it)->first;
  g_cur = it == g_procs.begin() ? UINT32_MAX : g_lo;
  return g_cur;
}

bool IsConditional(const Decoded& d) {
  switch (d.kind) {
    case K_JBit: return true;
    case K_Jmpa: case K_Jmpr: case K_Jmpi: case K_Calla: case K_Calli: return d.sub != CC_UC;
    default: return false;
  }
}

}  // namespace c167sim
