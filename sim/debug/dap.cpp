// c167sim --dap: the messages, the launch and run control of the debug
// adapter. Standard output carries the protocol; the engine's own answers
// (gdb's texts) go to a scratch file that fd 1 is pointed at.
#include "sim/debug/dap.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "asm/files.h"
#include "asm/hex.h"
#include "asm/text.h"
#include "chip/sfr.h"
#include "sim/debug/dap_state.h"
#include "sim/debuginfo.h"
#include "sim/run.h"
#include "sim/stats.h"

namespace c167sim::debug::dap {
namespace {

std::FILE* gProto = nullptr;  // the client's end of standard output
std::string gIn;              // bytes read, not yet a whole message
bool gInEnd = false;
int gSeq = 0;

Program gProg;
DebugInfo gDbg;
Config gCfg;          // the command line's options
std::string gSelf;    // argv[0]
bool gLaunched = false, gRunning = false, gEnded = false, gDone = false;
bool gStopOnEntry = false, gTrapStops = true, gFailureStops = false;
bool gPausing = false;
int gEntry = 0;       // the hidden breakpoint of stopOnEntry
size_t gSent = 0;     // serial bytes sent as output events
std::map<int, std::string> gOwner;  // breakpoint number: source path, "function", "data"

// Steps of one piece of a run between looks at the input (a few
// milliseconds of the careful step).
const uint64_t kPiece = 100'000;

// Reads what standard input has, waiting for it; false at its end.
bool Fill() {
  char buf[65536];
  const ssize_t n = read(0, buf, sizeof buf);
  if (n <= 0) {
    gInEnd = true;
    return false;
  }
  gIn.append(buf, size_t(n));
  return true;
}

// The next whole message in gIn, if there is one: Content-Length framing.
// A header without a length is dropped.
bool Take(Json& msg) {
  for (;;) {
    const size_t head = gIn.find("\r\n\r\n");
    if (head == std::string::npos) return false;
    size_t length = std::string::npos;
    for (size_t b = 0; b < head;) {
      size_t e = gIn.find("\r\n", b);
      if (e == std::string::npos || e > head) e = head;
      const std::string line = gIn.substr(b, e - b);
      if (Upper(line.substr(0, 15)) == "CONTENT-LENGTH:") length = std::strtoul(line.c_str() + 15, nullptr, 10);
      b = e + 2;
    }
    if (length == std::string::npos) {
      gIn.erase(0, head + 4);
      continue;
    }
    if (gIn.size() < head + 4 + length) return false;
    msg = Json::parse(gIn.substr(head + 4, length), nullptr, false);
    gIn.erase(0, head + 4 + length);
    return true;
  }
}

// The next message; when wait, blocks for it. False when there is none.
bool Next(Json& msg, bool wait) {
  for (;;) {
    if (Take(msg)) return true;
    pollfd p{0, POLLIN, 0};
    if (gInEnd || (!wait && poll(&p, 1, 0) <= 0) || !Fill()) return false;
  }
}

void Send(Json m) {
  m["seq"] = ++gSeq;
  // Serial bytes need not be UTF-8: those that are not are replaced.
  const std::string body = m.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::fprintf(gProto, "Content-Length: %zu\r\n\r\n%s", body.size(), body.c_str());
  std::fflush(gProto);
}

void Output(const std::string& category, const std::string& text) {
  if (!text.empty()) Event("output", {{"category", category}, {"output", text}});
}

// The serial bytes the program sent since the last look.
void SerialOut() {
  if (g.m.output.size() > gSent) Output("stdout", g.m.output.substr(gSent));
  gSent = g.m.output.size();
}

// What a number argument holds, or fallback.
int64_t Int(const Json& args, const char* key, int64_t fallback) {
  const auto it = args.find(key);
  return it != args.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}
std::string Str(const Json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void Respond(const Json& request, const Json& body) {
  Send({{"type", "response"}, {"request_seq", request.value("seq", 0)}, {"success", true},
        {"command", request.value("command", "")}, {"body", body}});
}

void Fail(const Json& request, const std::string& message) {
  Send({{"type", "response"}, {"request_seq", request.value("seq", 0)}, {"success", false},
        {"command", request.value("command", "")}, {"message", message},
        {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
}

void Event(const std::string& name, const Json& body) {
  Send({{"type", "event"}, {"event", name}, {"body", body}});
}

namespace {

// What the engine printed since the last Discard.
std::string Printed() {
  std::fflush(stdout);
  std::string text;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(1, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, size_t(n));
    at += n;
  }
  return text;
}

// Drops what the engine printed (while the program ran no one reads it).
void Discard() {
  std::fflush(stdout);
  if (ftruncate(1, 0) == 0) lseek(1, 0, SEEK_SET);
}

}  // namespace

std::string Captured(const std::string& command) {
  Discard();
  Command(command);
  const std::string text = Printed();
  Discard();
  return text;
}

namespace {

// ---- launch ----

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Compiles a module with rukc -db1 and the launch's compiler options;
// "" or what went wrong. The .asm is written beside the module.
std::string Compile(const std::string& module, const Json& args) {
  const std::filesystem::path rukc = std::filesystem::path(gSelf).parent_path() / "rukc";
  // -ed1: the errors on standard error as FILE:LINE:COLUMN, for the editor.
  std::string cmd = Quote(rukc.string()) + " -db1 -ed1";
  for (const Json& a : args.value("compilerArgs", Json::array()))
    if (a.is_string()) cmd += " " + Quote(a.get<std::string>());
  cmd += " " + Quote(module) + " 2>&1 </dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "cannot start " + rukc.string();
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int status = pclose(p);
  Output("console", text);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "rukc could not compile " + module + (text.empty() ? "" : ":\n" + text);
  return "";
}

// The further options of a launch: those of a run that a debug session
// takes. "" or what is wrong.
std::string RunOptions(const Json& list, Config& cfg) {
  for (size_t k = 0; k < list.size(); ++k) {
    const std::string a = list[k].is_string() ? list[k].get<std::string>() : "";
    const std::string v = k + 1 < list.size() && list[k + 1].is_string() ? list[k + 1].get<std::string>() : "";
    const auto n = ParseNumber(v);
    if (a == "--max" && n && *n > 0) cfg.maxSteps = uint64_t(*n);
    else if (a == "--clock" && n && *n > 0 && *n <= 1'000'000'000) cfg.clockHz = uint32_t(*n);
    else if (a == "--baud" && n && *n > 0 && *n <= 1'000'000'000) cfg.baud = uint32_t(*n);
    else if (a == "--max-time" && ParseSeconds(v)) cfg.maxCycles = SecondsToStates(*ParseSeconds(v), cfg.clockHz);
    else if (a == "--irq") {
      // N:PERIOD[:COUNT]; no COUNT: without end.
      IrqSource irq;
      int64_t part[3] = {0, 0, 0};
      size_t b = 0, k2 = 0;
      for (; k2 < 3 && b <= v.size(); ++k2) {
        const size_t e = std::min(v.find(':', b), v.size());
        const auto n2 = ParseNumber(v.substr(b, e - b));
        if (!n2) break;
        part[k2] = *n2;
        b = e + 1;
      }
      if (k2 < 2 || b <= v.size() || part[0] < 16 || part[0] > 71 || IcAddress(int(part[0])) == 0 || part[1] < 1 ||
          (k2 == 3 && part[2] < 1))
        return "--irq needs N:PERIOD[:COUNT], not " + v;
      irq.vector = int(part[0]);
      irq.period = uint64_t(part[1]);
      irq.count = uint64_t(part[2]);
      cfg.irqs.push_back(irq);
    } else {
      return "the launch's args: " + a + (v.empty() ? "" : " " + v) + " is not an option of a debug run";
    }
    ++k;
  }
  return "";
}

// The program's image: an assembly text or an Intel HEX file.
std::string Load(const std::string& file) {
  const bool hex = file.size() > 4 && Upper(file.substr(file.size() - 4)) == ".HEX";
  gProg = Program{};
  if (hex) {
    std::string text, err;
    if (!ReadRegularFile(file, text, err) || !ReadHex(text, gProg.data, err)) return file + ": " + err;
  } else {
    gProg = ReadProgramFile(file);
  }
  std::string errors;
  for (const std::string& e : gProg.errors) errors += e + "\n";
  if (!errors.empty()) return errors;
  std::string err;
  gDbg = LoadDebug(file, gProg, err);
  if (!err.empty()) Output("console", err + " (run without it)\n");
  return "";
}

void Launch(const Json& req) {
  const Json args = req.value("arguments", Json::object());
  std::string program = Str(args, "program");
  if (program.empty()) return Fail(req, "launch needs a program (.mod, .asm or .hex)");
  program = std::filesystem::absolute(program).lexically_normal().string();
  std::string error;
  if (program.size() > 4 && Upper(program.substr(program.size() - 4)) == ".MOD") {
    error = Compile(program, args);
    program = program.substr(0, program.size() - 4) + ".asm";
  }
  Config cfg = gCfg;
  if (error.empty()) error = RunOptions(args.value("args", Json::array()), cfg);
  if (const std::string baud = std::to_string(Int(args, "baud", 0)); baud != "0")
    if (error.empty()) error = RunOptions(Json::array({"--baud", baud}), cfg);
  if (const std::string input = Str(args, "input"); error.empty() && !input.empty()) {
    cfg.inputFile = std::fopen(input.c_str(), "rb");
    if (cfg.inputFile == nullptr) error = "cannot open " + input;
  }
  if (error.empty()) error = Load(program);
  if (!error.empty()) return Fail(req, error);
  cfg.liveOutput = nullptr;  // the output events carry it
  cfg.debug = gDbg.present ? &gDbg : nullptr;
  g.prog = &gProg;
  g.cfg = cfg;
  g.d = &gDbg;
  g.opt.program = program;
  StartProgram();
  gStopOnEntry = args.value("stopOnEntry", false);
  gLaunched = true;
  Respond(req);
  if (!gDbg.present) Output("console", "(no debugging symbols found in " + program + ")\n");
  Event("initialized");
}

// ---- breakpoints ----

// hitCondition: "N" or ">= N" stop at the N-th hit and after it, "> N"
// after the N-th.
bool HitCount(const std::string& text, int& ignore) {
  std::string t = text;
  int after = 1;
  t.erase(0, t.find_first_not_of(" \t"));
  if (t.rfind(">=", 0) == 0) t = t.substr(2);
  else if (t.rfind(">", 0) == 0) t = t.substr(1), after = 0;
  t.erase(0, t.find_first_not_of(" \t"));
  const auto n = ParseNumber(t);
  if (!n || *n < 1 || *n > 1'000'000'000) return false;
  ignore = int(*n - after);
  return true;
}

void Forsake(const std::string& owner) {
  std::erase_if(g.bps, [&](const Breakpoint& b) {
    const auto it = gOwner.find(b.number);
    return it != gOwner.end() && it->second == owner;
  });
}

// One breakpoint at where (the engine's location text) for owner.
Json Place(const std::string& where, const Json& spec, const std::string& owner) {
  Json out = {{"verified", false}};
  uint32_t addr = 0;
  std::string error;
  Breakpoint b;
  b.condition = Str(spec, "condition");
  if (!Str(spec, "hitCondition").empty() && !HitCount(Str(spec, "hitCondition"), b.ignore))
    error = "a hit count is N, >= N or > N";
  else if (!gLaunched) error = "the program is not launched";
  else if (!Locate(where, addr, error)) {}
  if (!error.empty()) {
    out["message"] = error;
    return out;
  }
  b.number = g.nextNumber++;
  b.addr = addr;
  g.bps.push_back(b);
  gOwner[b.number] = owner;
  out = {{"id", b.number}, {"verified", true}};
  char ref[16];
  std::snprintf(ref, sizeof ref, "0x%06X", unsigned(addr));
  out["instructionReference"] = ref;
  if (const DebugLine* l = LineAt(*g.d, addr); l != nullptr && l->line > 0) {
    out["line"] = l->line;
    out["source"] = SourceOf(l->file);
  }
  return out;
}

// A breakpoint on a line of an assembly file: its first instruction from
// that line on.
Json AsmBreakpoint(const std::string& name, const Json& spec, const std::string& owner) {
  const int line = int(Int(spec, "line", 0));
  const Instr* best = nullptr;
  for (const Instr& i : gProg.code)
    if (std::filesystem::path(i.file).filename() == name && i.line >= line && (best == nullptr || i.line < best->line))
      best = &i;
  if (best == nullptr) return {{"verified", false}, {"message", "no instruction from line " + std::to_string(line) + " of " + name}};
  Json out = Place("*" + std::to_string(best->addr), spec, owner);
  Json source;
  int at = 0;
  if (out["verified"] == true && AsmLine(best->addr, source, at)) {
    out["source"] = source;
    out["line"] = at;
  }
  return out;
}

void SetBreakpoints(const Json& req) {
  const Json args = req.value("arguments", Json::object());
  const Json source = args.value("source", Json::object());
  std::string path = Str(source, "path");
  if (path.empty()) path = Str(source, "name");
  const std::string name = std::filesystem::path(path).filename().string();
  Forsake("source " + path);
  Json list = Json::array();
  // A file the debug information names, else an assembly file.
  const bool named = gLaunched && std::find(g.d->files.begin(), g.d->files.end(), name) != g.d->files.end();
  const bool asm_ = gLaunched && !named && std::any_of(gProg.code.begin(), gProg.code.end(), [&](const Instr& i) {
    return std::filesystem::path(i.file).filename() == name;
  });
  for (const Json& bp : args.value("breakpoints", Json::array()))
    list.push_back(asm_ ? AsmBreakpoint(name, bp, "source " + path)
                        : Place(name + ":" + std::to_string(Int(bp, "line", 0)), bp, "source " + path));
  Respond(req, {{"breakpoints", list}});
}

void SetFunctionBreakpoints(const Json& req) {
  Forsake("function");
  Json list = Json::array();
  for (const Json& bp : req.value("arguments", Json::object()).value("breakpoints", Json::array())) {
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
  for (const Json& bp : req.value("arguments", Json::object()).value("breakpoints", Json::array())) {
    const int64_t at = std::strtoll(Str(bp, "instructionReference").c_str(), nullptr, 0) + Int(bp, "offset", 0);
    list.push_back(Place("*" + std::to_string(at), bp, "instruction"));
  }
  Respond(req, {{"breakpoints", list}});
}

void SetDataBreakpoints(const Json& req) {
  Forsake("data");
  Json list = Json::array();
  for (const Json& bp : req.value("arguments", Json::object()).value("breakpoints", Json::array())) {
    const std::string access = Str(bp, "accessType");
    Breakpoint b;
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
  for (const Breakpoint& b : g.bps) g.m.cfg.watching |= b.kind != 'b' && b.enabled;
  Respond(req, {{"breakpoints", list}});
}

// ---- run control ----

void Exited() {
  SerialOut();
  gRunning = false;
  gEnded = true;
  Event("exited", {{"exitCode", g.m.status}});
  Event("terminated");
}

// Resumes with a goal; the pieces run in the main loop.
void Go(const Json& req, Goal goal, uint64_t count = 1) {
  if (!gLaunched) return Fail(req, "the program is not launched");
  if (gRunning) return Fail(req, "the program is running");
  Respond(req, {{"allThreadsContinued", true}});
  if (gEnded || !g.started) return Exited();
  Forget();
  Begin(goal, count);
  gRunning = true;
}

void Stopped(Stop s) {
  SerialOut();
  gRunning = false;
  Json body = {{"threadId", 1}, {"allThreadsStopped", true}};
  if (s == Stop::Ended) {
    Output("console", Printed());
    const bool trap = g.m.status == 4;
    if (!(trap ? gTrapStops : gFailureStops && g.m.status != 0)) return Exited();
    gEnded = true;  // the state at the stop stays to be looked at
    body["reason"] = "exception";
    body["description"] = trap ? "Trap" : "Stopped";
    body["text"] = g.m.message;
  } else if (s == Stop::Breakpoint || s == Stop::Watchpoint) {
    const std::string owner = gOwner.count(g.stopNumber) ? gOwner[g.stopNumber] : "";
    body["reason"] = g.stopNumber == gEntry ? "entry"
                     : s == Stop::Watchpoint ? "data breakpoint"
                     : owner == "function"   ? "function breakpoint"
                     : owner == "instruction" ? "instruction breakpoint"
                                              : "breakpoint";
    if (g.stopNumber != gEntry) body["hitBreakpointIds"] = {g.stopNumber};
  } else {
    body["reason"] = "step";
  }
  Discard();
  Event("stopped", body);
}

void ConfigurationDone(const Json& req) {
  Respond(req);
  if (!gLaunched) return;
  // Stopping on entry: at the main body's first line, or at reset.
  if (gStopOnEntry) {
    const auto main = std::find_if(g.d->procs.begin(), g.d->procs.end(),
                                   [](const DebugProc& p) { return p.kind == "main"; });
    uint32_t addr = 0;
    std::string error;
    if (main == g.d->procs.end() || !Locate(main->name, addr, error)) {
      Event("stopped", {{"reason", "entry"}, {"threadId", 1}, {"allThreadsStopped", true}});
      return;
    }
    Breakpoint b;
    b.number = gEntry = g.nextNumber++;
    b.addr = addr;
    b.temporary = true;
    g.bps.push_back(b);
  }
  Begin(Goal::Continue, 0);
  gRunning = true;
}

void SetExceptionBreakpoints(const Json& req) {
  gTrapStops = gFailureStops = false;
  for (const Json& f : req.value("arguments", Json::object()).value("filters", Json::array())) {
    gTrapStops |= f == "traps";
    gFailureStops |= f == "failures";
  }
  Respond(req);
}

Json Capabilities() {
  return {
      {"supportsConfigurationDoneRequest", true},
      {"supportsFunctionBreakpoints", true},
      {"supportsConditionalBreakpoints", true},
      {"supportsHitConditionalBreakpoints", true},
      {"supportsEvaluateForHovers", true},
      {"supportsSetVariable", true},
      {"supportsDataBreakpoints", true},
      {"supportsDisassembleRequest", true},
      {"supportsReadMemoryRequest", true},
      {"supportsInstructionBreakpoints", true},
      {"supportsSteppingGranularity", true},
      {"supportsTerminateRequest", true},
      {"supportsExceptionInfoRequest", true},
      {"supportsValueFormattingOptions", true},
      {"exceptionBreakpointFilters",
       {{{"filter", "traps"}, {"label", "Traps"}, {"default", true},
         {"description", "Stop where the chip traps without a trap routine of the program's (the run ends after it)"}},
        {{"filter", "failures"}, {"label", "Other failed ends"}, {"default", false},
         {"description", "Stop at --max, a wait for input that never comes and a failed run-time check"}}}},
  };
}

void Stepping(const Json& req, bool into) {
  // Without source lines a step is one instruction.
  const bool instruction = req.value("arguments", Json::object()).value("granularity", "") == "instruction" ||
                           (gLaunched && g.d->lines.empty());
  if (into) Go(req, instruction ? Goal::Instructions : Goal::StepLine);
  else Go(req, instruction ? Goal::OverCall : Goal::NextLine);
}

// Answers the requests that need a stopped program: body or error.
bool Looked(const Json& req, const std::string& command) {
  const Json args = req.value("arguments", Json::object());
  Json body = Json::object();
  std::string error;
  if (gRunning && command != "dataBreakpointInfo") {
    Fail(req, "the program is running");
    return true;
  }
  if (command == "stackTrace") error = StackTraceReq(args, body);
  else if (command == "scopes") error = ScopesReq(args, body);
  else if (command == "variables") error = VariablesReq(args, body);
  else if (command == "setVariable") error = SetVariableReq(args, body);
  else if (command == "evaluate") error = EvaluateReq(args, body);
  else if (command == "disassemble") error = DisassembleReq(args, body);
  else if (command == "readMemory") error = ReadMemoryReq(args, body);
  else if (command == "dataBreakpointInfo") error = DataBreakpointInfoReq(args, body);
  else if (command == "exceptionInfo") body = {{"exceptionId", "trap"}, {"description", g.m.message}, {"breakMode", "always"}};
  else return false;
  if (!error.empty()) Fail(req, error);
  else Respond(req, body);
  return true;
}

void Handle(const Json& req) {
  if (req.is_discarded() || !req.is_object() || req.value("type", "") != "request") return;
  const std::string command = req.value("command", "");
  if (command == "initialize") {
    Respond(req, Capabilities());
  } else if (command == "launch") {
    Launch(req);
  } else if (command == "attach") {
    Fail(req, "c167sim starts the program it debugs: use launch");
  } else if (command == "setBreakpoints") {
    SetBreakpoints(req);
  } else if (command == "setFunctionBreakpoints") {
    SetFunctionBreakpoints(req);
  } else if (command == "setInstructionBreakpoints") {
    SetInstructionBreakpoints(req);
  } else if (command == "setDataBreakpoints") {
    SetDataBreakpoints(req);
  } else if (command == "setExceptionBreakpoints") {
    SetExceptionBreakpoints(req);
  } else if (command == "configurationDone") {
    ConfigurationDone(req);
  } else if (command == "threads") {
    Respond(req, {{"threads", {{{"id", 1}, {"name", "C167"}}}}});
  } else if (command == "continue") {
    Go(req, Goal::Continue, 0);
  } else if (command == "next") {
    Stepping(req, false);
  } else if (command == "stepIn") {
    Stepping(req, true);
  } else if (command == "stepOut") {
    Go(req, gLaunched && g.started && Frames().size() > 1 ? Goal::Finish : Goal::Continue);
  } else if (command == "pause") {
    Respond(req);
    if (gRunning) gPausing = true;
  } else if (command == "terminate") {
    Respond(req);
    gRunning = false;
    gEnded = true;
    Event("terminated");
  } else if (command == "disconnect") {
    Respond(req);
    gDone = true;
  } else if (!gLaunched && command != "dataBreakpointInfo") {
    Fail(req, "the program is not launched");
  } else if (!Looked(req, command)) {
    Fail(req, "unsupported request " + command);
  }
}

}  // namespace
}  // namespace c167sim::debug::dap

namespace c167sim::debug {

int Adapter(const Config& cfg, const std::string& self) {
  using namespace dap;
  // The protocol keeps the real standard output; fd 1 becomes a scratch
  // file for the engine's texts.
  gProto = fdopen(dup(1), "w");
  std::FILE* scratch = std::tmpfile();
  if (gProto == nullptr || scratch == nullptr || dup2(fileno(scratch), 1) < 0) {
    std::fprintf(stderr, "c167sim: cannot set up the debug adapter's output\n");
    return 1;
  }
  gCfg = cfg;
  gSelf = self;
  while (!gDone) {
    Json msg;
    if (gRunning) {
      while (!gDone && Next(msg, false)) Handle(msg);
      if (!gRunning || gDone) continue;
      if (gPausing) {
        gPausing = false;
        SerialOut();
        Discard();
        gRunning = false;
        Event("stopped", {{"reason", "pause"}, {"threadId", 1}, {"allThreadsStopped", true}});
        continue;
      }
      const Stop s = Proceed(kPiece);
      SerialOut();
      if (s != Stop::Running) Stopped(s);
      else Discard();
    } else if (Next(msg, true)) {
      Handle(msg);
    } else {
      break;  // the client has gone
    }
  }
  if (g.cfg.inputFile != nullptr) std::fclose(g.cfg.inputFile);
  std::fclose(scratch);
  return 0;
}

}  // namespace c167sim::debug
