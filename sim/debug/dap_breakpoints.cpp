// c167sim --dap: the breakpoints of the editor, as the engine's
// breakpoints and watchpoints; each remembers which request set it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "asm/text.h"
#include "sim/debug/dap_state.h"

namespace c167sim::debug::dap {

// Turns the editor's breakpoint requests into entries of the engine's list g.bps and answers with
// one result per breakpoint asked for, in the same order. A request replaces the whole set of its
// owner: Forsake drops the earlier ones, then the new ones are added under fresh numbers, which
// gOwner maps to the owner. Source, function and instruction breakpoints that pass their own
// checks go through Place, which needs a launched program; data breakpoints get their place from
// WatchData.
std::map<int, std::string> gOwner;

namespace {


// hitCondition: "N" or ">= N" stop at the N-th hit and after it, "> N"
// after the N-th.
bool HitCount(const std::string& text, int& ignore) {
  std::string t = text;
  int after = 1;
  t.erase(0, t.find_first_not_of(" \t"));
  // ">=" is tested before ">", which would also match it and leave "=3" for ParseNumber.
  if (t.rfind(">=", 0) == 0) t = t.substr(2);
  else if (t.rfind(">", 0) == 0) t = t.substr(1), after = 0;
  t.erase(0, t.find_first_not_of(" \t"));
  const auto n = ParseNumber(t);
  if (!n || *n < 1 || *n > 1'000'000'000) return false;
  // ignore counts the hits passed over before the first stop: "3" and ">= 3" give 2, "> 3" gives
  // 3. The range check above keeps the result from 0 up and within an int.
  ignore = int(*n - after);
  return true;
}

// A breakpoint without an entry in gOwner belongs to no request and stays.
void Forsake(const std::string& owner) {
  std::erase_if(g.bps, [&](const Breakpoint& b) {
    const auto it = gOwner.find(b.number);
    return it != gOwner.end() && it->second == owner;
  });
}

// One breakpoint at where (the engine's location text) for owner.
Json Place(const std::string& where, const Json& asked, const std::string& owner) {
  // Starts as refused, so that an early return needs only the message.
  Json out = {{"verified", false}};
  uint32_t addr = 0;
  std::string error;
  Breakpoint b;
  b.condition = Str(asked, "condition");
  if (!Str(asked, "hitCondition").empty() && !HitCount(Str(asked, "hitCondition"), b.ignore))
    error = "a hit count is N, >= N or > N";
  else if (!gLaunched) error = "the program is not launched";
  else if (!Locate(where, addr, error)) {}
  if (!error.empty()) {
    out["message"] = error;
    return out;
  }
  // Number, list entry and owner are taken after all the checks, so a refused breakpoint leaves no
  // trace.
  b.number = g.nextNumber++;
  b.addr = addr;
  g.bps.push_back(b);
  gOwner[b.number] = owner;
  out = {{"id", b.number}, {"verified", true}};
  char ref[16];
  std::snprintf(ref, sizeof ref, "0x%06X", unsigned(addr));
  out["instructionReference"] = ref;
  // The line sent back is the one of the address found, which may differ from the line asked for.
  if (const DebugLine* l = LineAt(*g.d, addr); l != nullptr && l->line > 0) {
    out["line"] = l->line;
    out["source"] = SourceOf(l->file);
  }
  return out;
}

// A breakpoint on a line of an assembly file: its first instruction from
// that line on.
Json AsmBreakpoint(const std::string& name, const Json& asked, const std::string& owner) {
  const int line = int(Int(asked, "line", 0));
  const Instr* best = nullptr;
  for (const Instr& i : gProg.code)
    if (std::filesystem::path(i.file).filename() == name && i.line >= line && (best == nullptr || i.line < best->line))
      best = &i;
  if (best == nullptr) return {{"verified", false}, {"message", "no instruction from line " + std::to_string(line) + " of " + name}};
  Json out = Place("*" + std::to_string(best->addr), asked, owner);
  Json source;
  int at = 0;
  // Replaces any source and line that Place took from the debug information, since the editor
  // asked in terms of the assembly file.
  if (out["verified"] == true && AsmLine(best->addr, source, at)) {
    out["source"] = source;
    out["line"] = at;
  }
  return out;
}

}  // namespace

void SetBreakpoints(const Json& req) {
  const Json args = Obj(req, "arguments");
  const Json source = Obj(args, "source");
  std::string path = Str(source, "path");
  if (path.empty()) path = Str(source, "name");
  const std::string name = std::filesystem::path(path).filename().string();
  // Done before anything is checked, so an empty list clears the file's breakpoints. The owner
  // holds the path, so those of other paths stay.
  Forsake("source " + path);
  Json list = Json::array();
  // A file the debug information names, else an assembly file.
  const bool named = gLaunched && std::find(g.d->files.begin(), g.d->files.end(), name) != g.d->files.end();
  const bool asm_ = gLaunched && !named && std::any_of(gProg.code.begin(), gProg.code.end(), [&](const Instr& i) {
    return std::filesystem::path(i.file).filename() == name;
  });
  for (const Json& bp : Arr(args, "breakpoints")) {
    const int64_t line = Int(bp, "line", 0);
    // The upper bound also keeps the line within the int that AsmBreakpoint narrows it to.
    if (line < 1 || line > 10'000'000) list.push_back({{"verified", false}, {"message", "no line " + std::to_string(line)}});
    else if (asm_) list.push_back(AsmBreakpoint(name, bp, "source " + path));
    else list.push_back(Place(name + ":" + std::to_string(line), bp, "source " + path));
  }
  Respond(req, {{"breakpoints", list}});
}

void SetFunctionBreakpoints(const Json& req) {
  Forsake("function");
  Json list = Json::array();
  for (const Json& bp : Arr(Obj(req, "arguments"), "breakpoints")) {
    const std::string name = Str(bp, "name");
    // Only procedures: a number here would be taken for a line.
    const bool proc = gLaunched && std::any_of(g.d->procs.begin(), g.d->procs.end(),
                                               [&](const DebugProc& p) { return p.name == name; });
    list.push_back(proc ? Place(name, bp, "function")
                        : Json{{"verified", false}, {"message", "Function \"" + name + "\" not defined."}});
  }
  Respond(req, {{"breakpoints", list}});
}

void SetInstructionBreakpoints(const Json& req) {
  Forsake("instruction");
  Json list = Json::array();
  for (const Json& bp : Arr(Obj(req, "arguments"), "breakpoints")) {
    // Both terms are within +-2^40, so the sum cannot overflow.
    const int64_t at = Reference(bp, "instructionReference") + Int(bp, "offset", 0);
    list.push_back(Place("*" + std::to_string(at), bp, "instruction"));
  }
  Respond(req, {{"breakpoints", list}});
}

void SetDataBreakpoints(const Json& req) {
  Forsake("data");
  Json list = Json::array();
  for (const Json& bp : Arr(Obj(req, "arguments"), "breakpoints")) {
    const std::string access = Str(bp, "accessType");
    Breakpoint b;
    // An access type that is missing or unknown counts as a write.
    std::string error = WatchData(Str(bp, "dataId"), access == "read" ? 'r' : access == "readWrite" ? 'a' : 'w', b);
    b.condition = Str(bp, "condition");
    if (error.empty() && !Str(bp, "hitCondition").empty() && !HitCount(Str(bp, "hitCondition"), b.ignore))
      error = "a hit count is N, >= N or > N";
    if (!error.empty()) {
      list.push_back({{"verified", false}, {"message", error}});
      continue;
    }
    b.number = g.nextNumber++;
    g.bps.push_back(b);
    gOwner[b.number] = "data";
    list.push_back({{"id", b.number}, {"verified", true}});
  }
  // A run in progress takes the careful step from now on, or no longer.
  g.m.cfg.watching = false;
  // Worked out anew over the whole list, so an enabled watchpoint that this request did not set
  // still counts.
  for (const Breakpoint& b : g.bps) g.m.cfg.watching |= b.kind != 'b' && b.enabled;
  Respond(req, {{"breakpoints", list}});
}

}  // namespace c167sim::debug::dap
